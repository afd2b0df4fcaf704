// Options that set the run-wide settings and so act on every transfer,
// wherever they stand: traces, progress display, failure handling and
// parallel mode.
#include "cli/options_common.h"
#include "cli/value_parsers.h"
#include "foundation/messages.h"

// Writes to the RunSettings shared by the whole run, and uses the OptionGroup only where
// check_fail_options needs it. --trace and --trace-ascii share one file name and one kind, so the
// later one takes effect, with a warning if it replaces another kind. The kind changes only after
// the file name is stored, so a failed store keeps the old kind.
ArgStatus opt_trace(const char *value, bool, RunSettings *settings, OptionGroup *) {
  ArgStatus status = store_string(&settings->trace_file_name, value);
  if (status != ARG_OK)
    return status;
  if (settings->trace_kind == TRACE_ASCII || settings->trace_kind == TRACE_PLAIN)
    show_warning(settings, "--trace overrides an earlier trace/verbose option\n");
  settings->trace_kind = TRACE_BINARY;
  return ARG_OK;
}

ArgStatus opt_trace_ascii(const char *value, bool, RunSettings *settings, OptionGroup *) {
  ArgStatus status = store_string(&settings->trace_file_name, value);
  if (status != ARG_OK)
    return status;
  // Repeating --trace-ascii replaces the file name silently, since the kind stays the same.
  if (settings->trace_kind == TRACE_BINARY || settings->trace_kind == TRACE_PLAIN)
    show_warning(settings, "--trace-ascii overrides an earlier trace/verbose option\n");
  settings->trace_kind = TRACE_ASCII;
  return ARG_OK;
}

ArgStatus opt_trace_time(const char *, bool toggle, RunSettings *settings, OptionGroup *) {
  settings->trace_time = toggle;
  return ARG_OK;
}

ArgStatus opt_progress_bar(const char *, bool toggle, RunSettings *settings, OptionGroup *) {
  settings->progress_mode = toggle ? 1 : 0;
  return ARG_OK;
}

// Written --no-progress-meter to switch the meter off.
ArgStatus opt_progress_meter(const char *, bool toggle, RunSettings *settings,
                             OptionGroup *) {
  settings->progress_off = !toggle;
  return ARG_OK;
}

ArgStatus opt_styled_output(const char *, bool toggle, RunSettings *settings,
                            OptionGroup *group) {
  // Set first, so that check_fail_options sees the new value next to the group's own flags.
  settings->styled_output = toggle;
  return check_fail_options(settings, group);
}

ArgStatus opt_fail_early(const char *, bool toggle, RunSettings *settings, OptionGroup *group) {
  settings->fail_early = toggle;
  return check_fail_options(settings, group);
}

ArgStatus opt_parallel(const char *, bool toggle, RunSettings *settings, OptionGroup *) {
  settings->parallel = toggle;
  return ARG_OK;
}

// Out-of-range counts fall back to the default rather than failing.
ArgStatus opt_parallel_max(const char *value, bool, RunSettings *settings, OptionGroup *) {
  int count = 0;
  ArgStatus status = parse_non_negative(value, &count);
  if (status != ARG_OK)
    return status;
  // 1 and 300 are kept, while 0 and 301 both become 50. A value that does not parse has already
  // returned above and leaves the setting alone.
  settings->parallel_max = (count < 1 || count > 300) ? 50 : count;
  return ARG_OK;
}

ArgStatus opt_parallel_immediate(const char *, bool toggle, RunSettings *settings,
                                 OptionGroup *) {
  settings->parallel_immediate = toggle;
  return ARG_OK;
}
