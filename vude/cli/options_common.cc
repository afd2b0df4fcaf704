/*
 * Implements the helpers that option handlers share for replacing stored strings, rejecting
 * conflicting fail modes and reading value files, where standard input is used but never closed.
 */
#include "cli/options_common.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/messages.h"

ArgStatus store_string(char **field, const char *value) {
  // The old text goes first, so `value` must not point into it.
  free(*field);
  *field = nullptr;
  if (!value)
    return ARG_OK;
  *field = strdup(value);
  return *field ? ARG_OK : ARG_OUT_OF_MEMORY;
}

ArgStatus check_fail_options(RunSettings *settings, OptionGroup *group) {
  if (group->fail && group->fail_with_body) {
    show_error(settings, "You must select either --fail or --fail-with-body, not both.\n");
    return ARG_BAD_USE;
  }
  return ARG_OK;
}

FILE *open_value_file(const char *name, const char *mode) {
  // Standard input is returned whatever `mode` says.
  if (strcmp(name, "-") == 0)
    return stdin;
  return fopen(name, mode);
}

void close_value_file(FILE *stream) {
  if (stream && stream != stdin)
    fclose(stream);
}

void finish_value_file(FILE *stream, const char *name, RunSettings *settings,
                       OptionGroup *group) {
  if (stream && ferror(stream)) {
    // errno is read before the stream is closed, since fclose could change it.
    show_warning(settings, "Can't read '%s': %s\n", name, strerror(errno));
    group->unreadable_input = true;
  }
  close_value_file(stream);
}
