#include "cli/dispatch.h"

#include <cstdlib>
#include <cstring>

#include <curl/curl.h>

#include "cli/option_table.h"
#include "foundation/messages.h"

namespace {

// Checks a file name value and applies the row. The help handler
// alone also sees the following argument (its category) without taking it.
ArgStatus run_row(const OptionRow *row, const char *value, const char *next_argument,
                  bool toggle, RunSettings *settings, OptionGroup *group) {
  if (row->handler == opt_help)
    return opt_help(next_argument, toggle, settings, group);
  if (row->kind == OPTION_FILENAME && value[0] == '-' && value[1])
    show_warning(settings, "The file name argument '%s' looks like a flag.\n", value);
  return apply_option_row(row, value, toggle, settings, group);
}

ArgStatus dispatch_long(const char *name, const char *next_argument, bool *used_next,
                        RunSettings *settings, OptionGroup *group) {
  // Abbreviations are matched on the length as written, so once "no-" is
  // dropped only the full name can still match.
  size_t length = strlen(name);
  bool toggle = true;
  if (strncmp(name, "no-", 3) == 0) {
    name += 3;
    toggle = false;
  }
  const OptionRow *row = nullptr;
  ArgStatus status = find_long_option(name, length, &row);
  if (status != ARG_OK)
    return status;
  // Only a boolean can be switched off, so "no-" before an option that takes a value is an error.
  if (!toggle && row->kind != OPTION_BOOLEAN)
    return ARG_NOT_BOOLEAN;
  const char *value = nullptr;
  if (row->kind == OPTION_STRING || row->kind == OPTION_FILENAME) {
    if (!next_argument)
      return ARG_REQUIRES_PARAMETER;
    value = next_argument;
    *used_next = true;
  }
  return run_row(row, value, next_argument, toggle, settings, group);
}

}  // namespace

ArgStatus dispatch_option(const char *word, const char *next_argument, bool *used_next,
                          RunSettings *settings, OptionGroup *group) {
  *used_next = false;
  // "--url" is looked up as "url", and a bare "url" from a config file as it stands. A single dash
  // starts a cluster of short letters, and "-" alone is unknown.
  if (word[0] != '-' || word[1] == '-')
    return dispatch_long(word[0] == '-' ? word + 2 : word, next_argument, used_next, settings,
                         group);
  const char *cluster = word + 1;
  if (!*cluster)
    return ARG_UNKNOWN;
  for (const char *c = cluster; *c; c++) {
    const OptionRow *row = find_short_option(*c);
    if (!row)
      return ARG_UNKNOWN;
    const char *value = nullptr;
    bool from_cluster = false;
    if (row->kind == OPTION_STRING || row->kind == OPTION_FILENAME) {
      if (c[1]) {
        // The rest of the word is the value: "-ofile" gives "file", even when another argument
        // follows.
        value = c + 1;
        from_cluster = true;
      } else if (next_argument) {
        value = next_argument;
        *used_next = true;
      } else {
        return ARG_REQUIRES_PARAMETER;
      }
    }
    // -N is the short form of --no-buffer.
    bool toggle = row->handler != opt_buffer;
    // A status other than ARG_OK ends the cluster at once; letters already run keep their effect.
    ArgStatus status = run_row(row, value, next_argument, toggle, settings, group);
    if (status != ARG_OK)
      return status;
    // Once a value is taken, the rest of the word is either that value or empty, and must not be
    // read as further letters.
    if (from_cluster || *used_next)
      return ARG_OK;
  }
  return ARG_OK;
}

// A last group without a URL in its first entry is kept and used again, so repeated requests do
// not pile up empty groups. Otherwise the new group is linked in both directions before it becomes
// the last one.
ArgStatus start_next_group(RunSettings *settings) {
  OptionGroup *last = settings->last_group;
  if (!last->urls || !last->urls->url)
    return ARG_OK;
  OptionGroup *group = static_cast<OptionGroup *>(malloc(sizeof(OptionGroup)));
  if (!group)
    return ARG_OUT_OF_MEMORY;
  init_group(group);
  group->settings = settings;
  group->prev_group = last;
  last->next_group = group;
  settings->last_group = group;
  return ARG_OK;
}

ArgStatus parse_arguments(RunSettings *settings, int argc, char **argv) {
  ArgStatus status = ARG_OK;
  bool options_on = true;
  const char *failing = nullptr;
  for (int i = 1; i < argc && status == ARG_OK; i++) {
    const char *arg = argv[i];
    bool used_next = false;
    if (options_on && arg[0] == '-') {
      if (strcmp(arg, "--") == 0) {
        options_on = false;
        continue;
      }
      const char *next_argument = i + 1 < argc ? argv[i + 1] : nullptr;
      // The last group is fetched anew for each word, so options after a new group was started go
      // into that group.
      status = dispatch_option(arg, next_argument, &used_next, settings, settings->last_group);
      if (status == ARG_NEXT_REQUESTED)
        status = start_next_group(settings);
      else if (status == ARG_OK && used_next)
        i++;
    } else {
      // A plain word, or any word after "--", is its own value for --url. There is no further
      // argument to skip, so `used_next` is not looked at.
      status = dispatch_option("--url", arg, &used_next, settings, settings->last_group);
    }
    if (status != ARG_OK)
      failing = arg;
  }
  if (status == ARG_OK) {
    // These conflicts are checked only after the whole line is read, so the order of the two
    // options does not matter, and only in the last group.
    const OptionGroup *group = settings->last_group;
    if (group->remote_header_name && group->include_headers)
      status = ARG_INCLUDE_WITH_HEADER_NAME;
    else if (group->remote_header_name && group->resume_from_size)
      status = ARG_RESUME_WITH_HEADER_NAME;
  }
  // Relies on the order of the status values: those from ARG_HELP_REQUESTED to
  // ARG_ENGINES_REQUESTED are requests, returned without an error message.
  if (status != ARG_OK && (status < ARG_HELP_REQUESTED || status > ARG_ENGINES_REQUESTED)) {
    // No word is recorded when the conflict checks above failed, so the message is then printed
    // without an option name.
    if (failing && strcmp(failing, ":") != 0)
      show_usage_error(settings->error_stream, "option %s: %s\n", failing,
                       option_error_text(status));
    else
      show_usage_error(settings->error_stream, "%s\n", option_error_text(status));
  }
  return status;
}
