/*
 * Builds and tears down the settings record that a target hands to the option code. A start zeroes
 * the record and hangs one empty group on it; a finish frees what the run left there.
 */
#include "vude_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <curl/curl.h>

#include "foundation/library_info.h"
#include "transfer/run.h"

namespace {

FILE *null_stream() {
  static FILE *stream = [] {
    curl_global_init(CURL_GLOBAL_ALL);
    if (fetch_library_info() != 0)
      abort();
    return fopen("/dev/null", "w");
  }();
  return stream;
}

}  // namespace

void vude_run_start(RunSettings *settings) {
  FILE *messages = null_stream();
  memset(settings, 0, sizeof *settings);
  settings->show_errors = -1;
  settings->error_stream = messages;
  settings->styled_output = true;
  settings->parallel_max = 50;
  OptionGroup *group = static_cast<OptionGroup *>(calloc(1, sizeof(OptionGroup)));
  if (!group)
    abort();
  init_group(group);
  group->settings = settings;
  settings->first_group = settings->last_group = group;
}

void vude_run_finish(RunSettings *settings) {
  free(settings->trace_file_name);
  free(settings->help_category);
  // The record is zeroed at the start, so the shared null stream stays open for later runs unless
  // this flag was set.
  if (settings->error_stream_opened)
    fclose(settings->error_stream);
  if (settings->trace_stream_opened)
    fclose(settings->trace_stream);
  free_groups(settings->last_group);
}
