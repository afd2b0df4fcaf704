// The option table: one row per long option, in a fixed order, with its
// single-letter form, the kind of argument it takes and its handler.
#pragma once

#include <cstddef>

#include "cli/option_handlers.h"

enum OptionArgKind {
  OPTION_NO_ARG = 0,    // takes nothing and cannot be negated with "--no-"
  OPTION_BOOLEAN = 1,   // takes nothing; "--no-" switches it off
  OPTION_STRING = 2,    // takes a value
  OPTION_FILENAME = 3,  // takes a file name (warns when it looks like a flag)
};

struct OptionRow {
  const char *long_name;  // unique in the table, matched without regard to case
  char letter;            // single-letter form, or 0 when the option has none
  OptionArgKind kind;     // what the option takes
  OptionHandler handler;  // what it does; aliases share one handler
};

// The table and its number of rows (counted from the rows themselves).
extern const OptionRow kOptionTable[];
extern const size_t kOptionCount;

// The row whose single-letter form is `letter`, or none.
const OptionRow *find_short_option(char letter);

// Looks up a long name (without leading dashes or "no-"). `length` is the
// number of characters that must match for an abbreviation: the name's own
// length, or more when a "no-" was removed so that only an exact name can
// match. Sets *row and returns ARG_OK, or returns ARG_AMBIGUOUS / ARG_UNKNOWN.
ArgStatus find_long_option(const char *name, size_t length, const OptionRow **row);
