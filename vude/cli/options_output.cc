// Output and file options: where bodies, headers and ETags go, file modes
// and times, buffering and the --write-out format.
#include <cstdlib>
#include <cstring>

#include "cli/options_common.h"
#include "cli/value_parsers.h"
#include "foundation/file_readers.h"
#include "foundation/messages.h"


ArgStatus opt_create_file_mode(const char *value, bool, RunSettings *, OptionGroup *group) {
  return parse_octal_max(value, 0777, &group->create_file_mode);
}

// --buffer clears the no-buffer flag and --no-buffer sets it; the dispatcher
// calls this with the toggle switched off for the short form -N.
OPTION_INVERTED(opt_buffer, no_buffer)

ArgStatus opt_write_out(const char *value, bool, RunSettings *settings, OptionGroup *group) {
  if (value[0] != '@')
    return store_string(&group->write_out, value);
  const char *name = value + 1;
  bool from_stdin = strcmp(name, "-") == 0;
  FILE *file = open_value_file(name, "r");
  free(group->write_out);
  group->write_out = nullptr;
  ArgStatus status = read_text_file(file, &group->write_out);
  close_value_file(file);
  if (status != ARG_OK)
    return status;
  if (!group->write_out)
    show_warning(settings, "Failed to read %s\n", from_stdin ? "<stdin>" : name);
  return ARG_OK;
}
