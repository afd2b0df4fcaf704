// Received header lines: the file name of Content-Disposition and the header
// callback with header dump, ETag file, header count and --include output.
// Input: header lines, each ended by a line feed as libcurl hands them over.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <curl/curl.h>

#include "foundation/easy_handle.h"
#include "foundation/records.h"
#include "fuzz_support.h"
#include "output/header_callback.h"
#include "transfer/transfer_list.h"

namespace {

// A name from the header never leaves the output directory and stays on
// one line.
void check_name(const char *line, size_t length) {
  char *name = disposition_file_name(line, length);
  if (!name)
    return;
  if (strpbrk(name, "/\\\r\n"))
    abort();
  free(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzScratch scratch;
  static EasyHandle *easy = curl_easy_init();
  static FILE *sink = fopen("/dev/null", "w");

  RunSettings settings;
  memset(&settings, 0, sizeof settings);
  settings.show_errors = -1;
  settings.error_stream = sink;
  settings.styled_output = true;
  settings.stdout_is_terminal = size > 0 && (data[0] & 1);
  OptionGroup group;
  init_group(&group);
  group.settings = &settings;
  group.header_dump_file = const_cast<char *>("dump");
  group.etag_save_file = const_cast<char *>("etag");
  group.write_out = const_cast<char *>("%{num_headers}");
  group.include_headers = true;
  TransferJob job;
  memset(&job, 0, sizeof job);
  job.group = &group;
  job.settings = &settings;
  job.easy = easy;
  job.header_dump.file_stream = sink;
  job.etag_sink.file_stream = sink;
  job.body.file_stream = sink;
  job.use_header_name = true;

  std::string input(reinterpret_cast<const char *>(data), size);
  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\n', start);
    end = end == std::string::npos ? input.size() : end + 1;
    // Each line in a buffer of its own, so reading past it is caught.
    std::string line = input.substr(start, end - start);
    char *copy = static_cast<char *>(malloc(line.size()));
    memcpy(copy, line.data(), line.size());
    check_name(copy, line.size());
    on_header_line(copy, 1, line.size(), &job);
    free(copy);
    start = end;
  }
  return 0;
}
