// Run-wide message options and the special options that request help,
// version or engine output, read a configuration file or start a group.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <curl/curl.h>

#include "cli/config_file.h"
#include "cli/option_handlers.h"
#include "foundation/messages.h"

// Handlers for run-wide options return an ArgStatus that also steers the caller: the help,
// version, engine list and next-group codes are requests to act on, not failures. Settings go into
// the shared RunSettings or, for the engine, into the current OptionGroup. Strings are duplicated
// before the old one is freed, so running out of memory leaves the earlier value in place. Options
// that cannot work here print a message and return a code chosen per option.
ArgStatus opt_help(const char *value, bool toggle, RunSettings *settings, OptionGroup *) {
  if (!toggle)
    return ARG_OK;
  if (value) {
    char *copy = strdup(value);
    if (!copy)
      return ARG_OUT_OF_MEMORY;
    free(settings->help_category);
    settings->help_category = copy;
  }
  return ARG_HELP_REQUESTED;
}

ArgStatus opt_version(const char *, bool toggle, RunSettings *, OptionGroup *) {
  return toggle ? ARG_VERSION_REQUESTED : ARG_OK;
}

// The name is stored even when it is "list", so the group then holds "list" as its engine while
// the status asks for the listing. `value` must not be null.
ArgStatus opt_engine(const char *value, bool, RunSettings *, OptionGroup *group) {
  char *copy = strdup(value);
  if (!copy)
    return ARG_OUT_OF_MEMORY;
  free(group->engine);
  group->engine = copy;
  return curl_strequal(value, "list") ? ARG_ENGINES_REQUESTED : ARG_OK;
}

// A file that cannot be read costs only a warning; ARG_OK lets the remaining arguments be handled.
ArgStatus opt_config(const char *value, bool, RunSettings *settings, OptionGroup *) {
  if (read_config_file(value, settings))
    show_warning(settings, "error trying read config from the '%s' file\n", value);
  return ARG_OK;
}

ArgStatus opt_next(const char *, bool, RunSettings *, OptionGroup *) {
  return ARG_NEXT_REQUESTED;
}

// Only meaningful as the first argument, where the entry looks for it.
ArgStatus opt_disable(const char *, bool, RunSettings *, OptionGroup *) { return ARG_OK; }

ArgStatus opt_manual(const char *, bool toggle, RunSettings *settings, OptionGroup *) {
  if (!toggle)
    return ARG_OK;
  show_warning(settings, "built-in manual was disabled at build-time!\n");
  return ARG_UNKNOWN;
}

ArgStatus opt_libcurl(const char *, bool, RunSettings *settings, OptionGroup *) {
  show_warning(settings, "--libcurl option was disabled at build-time!\n");
  return ARG_UNKNOWN;
}

ArgStatus opt_metalink(const char *, bool, RunSettings *settings, OptionGroup *) {
  show_error(settings, "--metalink is disabled\n");
  return ARG_BAD_USE;
}

ArgStatus opt_test_event(const char *, bool, RunSettings *settings, OptionGroup *) {
  show_warning(settings, "--test-event is ignored unless a debug build!\n");
  return ARG_OK;
}

ArgStatus opt_silent(const char *, bool toggle, RunSettings *settings, OptionGroup *) {
  settings->mute = toggle;
  settings->progress_off = toggle;
  // -1 means no choice was made yet. An earlier --show-error has already stored 1, so a later
  // --silent mutes the rest but keeps errors visible.
  if (settings->show_errors == -1)
    settings->show_errors = toggle ? 0 : 1;
  return ARG_OK;
}

ArgStatus opt_show_error(const char *, bool toggle, RunSettings *settings, OptionGroup *) {
  settings->show_errors = toggle ? 1 : 0;
  return ARG_OK;
}

ArgStatus opt_stderr(const char *value, bool, RunSettings *settings, OptionGroup *) {
  FILE *stream = stdout;
  // The new file is opened before the old stream is given up, so a failed open keeps messages
  // going where they went before.
  if (strcmp(value, "-") != 0) {
    stream = fopen(value, "w");
    if (!stream) {
      show_warning(settings, "Failed to open %s!\n", value);
      return ARG_OK;
    }
  }
  // A file opened by an earlier --stderr is closed as soon as it is replaced.
  if (settings->error_stream_opened)
    fclose(settings->error_stream);
  settings->error_stream = stream;
  // Marks whether this handler owns the stream; stdout must not be closed by a later --stderr.
  settings->error_stream_opened = stream != stdout;
  return ARG_OK;
}

ArgStatus opt_verbose(const char *, bool toggle, RunSettings *settings, OptionGroup *) {
  if (!toggle) {
    settings->trace_kind = TRACE_NONE;
    return ARG_OK;
  }
  char *copy = strdup("%");
  if (!copy)
    return ARG_OUT_OF_MEMORY;
  free(settings->trace_file_name);
  settings->trace_file_name = copy;
  // Repeating -v is silent, because TRACE_PLAIN is not among the kinds that warn.
  if (settings->trace_kind == TRACE_BINARY || settings->trace_kind == TRACE_ASCII)
    show_warning(settings, "-v, --verbose overrides an earlier trace/verbose option\n");
  settings->trace_kind = TRACE_PLAIN;
  return ARG_OK;
}
