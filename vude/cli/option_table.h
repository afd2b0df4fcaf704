// The option table: one row per long option, in a fixed order, with its
// single-letter form, the kind of argument it takes, what it does and its
// help line. An option that only stores a string, a file name, a flag or a
// number in a field of the group needs no handler: the row names the field,
// the dispatcher stores into it and the group's clean-up frees it.
#pragma once

#include <cstddef>

#include "cli/option_handlers.h"

enum OptionArgKind {
  OPTION_NO_ARG = 0,    // takes nothing and cannot be negated with "--no-"
  OPTION_BOOLEAN = 1,   // takes nothing; "--no-" switches it off
  OPTION_STRING = 2,    // takes a value
  OPTION_FILENAME = 3,  // takes a file name (warns when it looks like a flag)
};

// What a row without a handler does with its value.
enum OptionStore {
  STORE_BY_HANDLER = 0,  // nothing: the row's handler does the work
  STORE_STRING,          // a copy of the value into a char * field (freed with the group)
  STORE_FLAG,            // the toggle into a bool field
  STORE_NUMBER,          // a non-negative whole number into an int field
};

struct OptionRow {
  const char *long_name;  // unique in the table, matched without regard to case
  char letter;            // single-letter form, or 0 when the option has none
  OptionArgKind kind;     // what the option takes
  OptionHandler handler;  // what it does; aliases share one handler; none for a stored row
  OptionStore store;      // what a row without handler stores
  size_t field;           // where it stores: offset of the field in OptionGroup
  const char *help_arg;   // what the help shows after the name ("<file>"), or none
  const char *help_text;  // the help line, or none for a row the help leaves out
  unsigned int help_categories;  // HELP_* bits (cli/help.h)
};

// The table and its number of rows (counted from the rows themselves).
extern const OptionRow kOptionTable[];
extern const size_t kOptionCount;

// The row whose single-letter form is `letter`, or none.
const OptionRow *find_short_option(char letter);

// Runs the row's handler, or stores the value (or the toggle) into its field
// of `group`.
ArgStatus apply_option_row(const OptionRow *row, const char *value, bool toggle,
                           RunSettings *settings, OptionGroup *group);

// Frees the strings of `group` that rows store (STORE_STRING) and sets them
// to none.
void free_stored_strings(OptionGroup *group);

// Looks up a long name (without leading dashes or "no-"). `length` is the
// number of characters that must match for an abbreviation: the name's own
// length, or more when a "no-" was removed so that only an exact name can
// match. Sets *row and returns ARG_OK, or returns ARG_AMBIGUOUS / ARG_UNKNOWN.
ArgStatus find_long_option(const char *name, size_t length, const OptionRow **row);
