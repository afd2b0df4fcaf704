// OutputSink: where one stream of a transfer goes (the body, the header dump
// or the ETag file). A sink for standard output has file_stream set from the
// start; a sink for a named file creates it on first use.
#pragma once

#include <cstdint>
#include <cstdio>

struct OutputSink {
  char *path;              // output file name as given (user or header); none for stdout
  bool owns_path;          // the sink owns `path` and releases it when the job ends
  bool name_from_header;   // `path` came from a Content-Disposition header
  bool is_regular_file;    // writes to a file of its own rather than stdout
  bool opened_here;        // file_stream was opened by us and must be closed by us
  FILE *file_stream;       // the open stream; none until the file is created
  int64_t bytes_written;   // body bytes written since the stream was opened
  int64_t initial_size;    // size when opened for appending on resume; retries truncate to it
};
