// Helpers shared by the option handlers: storing strings and list entries,
// libcurl feature checks, files named by "@name" values and the check that
// keeps --fail and --fail-with-body apart.
#pragma once

#include <cstdio>

#include "cli/option_handlers.h"
#include "foundation/library_info.h"

// Replaces *field with a copy of `value` (none clears it).
// ARG_OUT_OF_MEMORY when the copy fails; the field is none then.
ArgStatus store_string(char **field, const char *value);

// After --fail, --fail-with-body, --fail-early, --styled-output and
// --mail-rcpt-allowfails: both fail modes at once print an error and give
// ARG_BAD_USE.
ArgStatus check_fail_options(RunSettings *settings, OptionGroup *group);

// The file of an "@name" value: "-" is standard input, anything else is
// opened with `mode`. None when it cannot be opened.
FILE *open_value_file(const char *name, const char *mode);
// Closes a stream from open_value_file unless it is standard input.
void close_value_file(FILE *stream);
// Closes a stream from open_value_file that was read to its end. A read
// that failed (a directory, an I/O error) gets a warning naming `name`, and
// the group's transfers fail rather than go out without what it held.
void finish_value_file(FILE *stream, const char *name, RunSettings *settings,
                       OptionGroup *group);

// Sets `bit` in *mask when `toggle` is on, clears it otherwise.
inline void switch_bit(unsigned int *mask, unsigned long bit, bool toggle) {
  if (toggle)
    *mask |= static_cast<unsigned int>(bit);
  else
    *mask &= ~static_cast<unsigned int>(bit);
}

// Handlers that store their toggle or a constant in a way no row of the
// option table does (an int flag, the inverted toggle, a bit, a constant).
#define OPTION_ON_OFF(handler, field)                                            \
  ArgStatus handler(const char *, bool toggle, RunSettings *, OptionGroup *group) { \
    group->field = toggle;                                                       \
    return ARG_OK;                                                               \
  }
#define OPTION_INVERTED(handler, field)                                          \
  ArgStatus handler(const char *, bool toggle, RunSettings *, OptionGroup *group) { \
    group->field = !toggle;                                                      \
    return ARG_OK;                                                               \
  }
#define OPTION_BIT(handler, field, bit)                                          \
  ArgStatus handler(const char *, bool toggle, RunSettings *, OptionGroup *group) { \
    switch_bit(&group->field, bit, toggle);                                      \
    return ARG_OK;                                                               \
  }
#define OPTION_CONSTANT(handler, field, constant)                          \
  ArgStatus handler(const char *, bool, RunSettings *, OptionGroup *group) { \
    group->field = constant;                                               \
    return ARG_OK;                                                         \
  }
// Stores the toggle once the library feature is there: checked for both
// forms, or only for the switched-on form when `only_when_on` is set.
#define OPTION_ON_OFF_NEEDING(handler, field, feature, only_when_on)             \
  ArgStatus handler(const char *, bool toggle, RunSettings *, OptionGroup *group) { \
    if ((toggle || !(only_when_on)) && !has_feature(feature))                    \
      return ARG_NOT_SUPPORTED;                                                  \
    group->field = toggle;                                                       \
    return ARG_OK;                                                               \
  }
// Stores the value once the library feature is there.
#define OPTION_STRING_NEEDING(handler, field, feature)                           \
  ArgStatus handler(const char *value, bool, RunSettings *, OptionGroup *group) { \
    if (!has_feature(feature))                                                   \
      return ARG_NOT_SUPPORTED;                                                  \
    return store_string(&group->field, value);                                   \
  }
// Stores `stored` (an expression of `toggle`) only when the library has TLS;
// without it the option is accepted and does nothing.
#define OPTION_TLS_ONLY(handler, field, stored)                                  \
  ArgStatus handler(const char *, bool toggle, RunSettings *, OptionGroup *group) { \
    (void)toggle;                                                                \
    if (has_feature(CURL_VERSION_SSL))                                                \
      group->field = (stored);                                                   \
    return ARG_OK;                                                               \
  }
#define OPTION_LIST(handler, field)                                              \
  ArgStatus handler(const char *value, bool, RunSettings *, OptionGroup *group) { \
    return append_to_list(&group->field, value);                                 \
  }
