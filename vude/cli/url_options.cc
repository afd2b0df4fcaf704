// The options that fill URL entries: URLs, output names, remote names and
// upload files. Each of the three cursors of a group points at the first
// entry still lacking its flag, so URLs and names pair up in the order they
// were given, whatever their relative order on the command line.
#include <cstdlib>
#include <cstring>

#include "cli/option_handlers.h"

namespace {

// The entry at `cursor` that does not have `flag` yet, appending one when
// every entry has it. None when memory runs out.
UrlSpec *cursor_entry(OptionGroup *group, UrlSpec **cursor, int flag) {
  if (!*cursor)
    *cursor = group->urls;
  while (*cursor && ((*cursor)->flags & flag))
    *cursor = (*cursor)->next;
  if (!*cursor)
    *cursor = new_url_spec(group);
  return *cursor;
}

// Replaces *field with a copy of value. False when memory runs out.
bool replace_string(char **field, const char *value) {
  char *copy = strdup(value);
  if (!copy)
    return false;
  free(*field);
  *field = copy;
  return true;
}

}  // namespace

ArgStatus opt_url(const char *value, bool, RunSettings *, OptionGroup *group) {
  UrlSpec *url_entry = cursor_entry(group, &group->url_cursor, URL_HAS_URL);
  if (!url_entry || !replace_string(&url_entry->url, value))
    return ARG_OUT_OF_MEMORY;
  url_entry->flags |= URL_HAS_URL;
  return ARG_OK;
}

ArgStatus opt_output(const char *value, bool, RunSettings *, OptionGroup *group) {
  UrlSpec *url_entry = cursor_entry(group, &group->output_cursor, URL_HAS_OUTPUT);
  if (!url_entry || !replace_string(&url_entry->output_name, value))
    return ARG_OUT_OF_MEMORY;
  url_entry->flags &= ~URL_USE_REMOTE_NAME;
  url_entry->flags |= URL_HAS_OUTPUT;
  return ARG_OK;
}

ArgStatus opt_remote_name(const char *, bool, RunSettings *, OptionGroup *group) {
  UrlSpec *url_entry = cursor_entry(group, &group->output_cursor, URL_HAS_OUTPUT);
  if (!url_entry)
    return ARG_OUT_OF_MEMORY;
  free(url_entry->output_name);
  url_entry->output_name = nullptr;
  url_entry->flags |= URL_USE_REMOTE_NAME | URL_HAS_OUTPUT;
  return ARG_OK;
}

ArgStatus opt_upload_file(const char *value, bool, RunSettings *, OptionGroup *group) {
  UrlSpec *url_entry = cursor_entry(group, &group->upload_cursor, URL_HAS_UPLOAD);
  if (!url_entry)
    return ARG_OUT_OF_MEMORY;
  if (!*value) {
    url_entry->flags |= URL_HAS_UPLOAD | URL_NO_UPLOAD_FILE;
    return ARG_OK;
  }
  if (!replace_string(&url_entry->upload_name, value))
    return ARG_OUT_OF_MEMORY;
  url_entry->flags |= URL_HAS_UPLOAD;
  return ARG_OK;
}

ArgStatus opt_remote_name_all(const char *, bool toggle, RunSettings *, OptionGroup *group) {
  group->default_url_flags = toggle ? URL_USE_REMOTE_NAME : 0;
  return ARG_OK;
}
