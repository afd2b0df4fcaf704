// What vude prints instead of transferring: the help text (short, by
// category or all rows), the version block and the crypto engine list. All of
// it goes to standard output.
#pragma once

#include <cstddef>

// Category bits of the help rows (the help of the option table's rows).
// HELP_SHORT and HELP_AS_NO are no categories: the first marks the rows of
// the short default help, the second a row listed by its "--no-" form.
enum : unsigned int {
  HELP_AS_NO = 0x1,
  HELP_AUTH = 0x2,
  HELP_CONNECTION = 0x4,
  HELP_VUDE = 0x8,
  HELP_DNS = 0x10,
  HELP_FILE = 0x20,
  HELP_FTP = 0x40,
  HELP_HTTP = 0x80,
  HELP_IMAP = 0x100,
  HELP_SHORT = 0x200,
  HELP_MISC = 0x400,
  HELP_OUTPUT = 0x800,
  HELP_POP3 = 0x1000,
  HELP_POST = 0x2000,
  HELP_PROXY = 0x4000,
  HELP_SCP = 0x8000,
  HELP_SFTP = 0x10000,
  HELP_SMTP = 0x20000,
  HELP_SSH = 0x40000,
  HELP_TELNET = 0x80000,
  HELP_TFTP = 0x100000,
  HELP_TLS = 0x200000,
  HELP_UPLOAD = 0x400000,
  HELP_VERBOSE = 0x800000,
};

struct HelpCategory {
  const char *name;         // as given to --help
  const char *description;  // one line
  unsigned int bit;         // HELP_* bit of its rows
};

struct OptionRow;

// The help lists the rows of the option table that have a help line, in
// ASCII order of the name each is listed by (its long name, after "no-" for
// HELP_AS_NO). The row listed after `row`, or the first one for none; none
// after the last.
const OptionRow *next_help_row(const OptionRow *row);
// The name `row` is listed by, into `out` of `size` bytes.
void help_name(const OptionRow *row, char *out, size_t size);
// The row's synopsis, "-a, --append" or "    --anyauth <arg>", into `out`.
void help_synopsis(const OptionRow *row, char *out, size_t size);
// The categories, in the order of the category list.
extern const HelpCategory kHelpCategories[];
extern const size_t kHelpCategoryCount;

// Prints the help for `category` (none for the short help; "all",
// "category" or a category name in any case) and frees `category`, which
// must be a malloc'ed text or none.
void show_help(char *category);
// Prints the version block from the library information fetched at start-up
// (fetch_library_info).
void show_version();
// Prints the crypto engines libcurl was built with.
void show_engines();
