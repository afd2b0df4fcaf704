// OutputSink: where one stream of a transfer goes (the body, the header dump
// or the ETag file). A sink for standard output has file_stream set from the
// start; a sink for a named file creates it on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <curl/curl.h>

struct OptionGroup;
struct RunSettings;

struct OutputSink {
  char *path;              // output file name as given (user or header); none for stdout
  bool owns_path;          // the sink owns `path` and releases it when the job ends
  bool name_from_header;   // `path` came from a Content-Disposition header
  bool is_regular_file;    // writes to a file of its own rather than stdout
  bool opened_here;        // file_stream was opened by us and must be closed by us
  bool created_here;       // the file did not exist before we opened it
  FILE *file_stream;       // the open stream; none until the file is created
  int64_t bytes_written;   // body bytes written since the stream was opened
  int64_t initial_size;    // size when opened for appending on resume; retries truncate to it
};

// Creates the file of a sink whose file_stream is none. A name taken from a
// header goes below --output-dir and never replaces an existing file. False
// (with a warning) when the file cannot be created.
bool open_output_sink(OutputSink *sink, OptionGroup *group);

// CURLOPT_WRITEFUNCTION with the TransferJob as CURLOPT_WRITEDATA: writes
// body data to the job's body sink, creating its file on first use, and
// refuses binary data bound for a terminal.
size_t on_body_data(char *data, size_t size, size_t count, void *job);

// After a failed transfer: removes the file of the sink when this run
// created it and nothing was written to it. Call after closing the stream.
void remove_empty_created_file(OutputSink *sink, OptionGroup *group);

// Creates the missing directories above the file `path` (--create-dirs):
// 0, 23 with a message on `error_stream`, or 27.
CURLcode make_parent_dirs(const char *path, FILE *error_stream);

// Modification time of `path` in seconds, or -1 (a warning unless the file
// does not exist).
int64_t get_file_mtime(const char *path, RunSettings *settings);

// Sets the access and modification times of `path`; a negative `seconds`
// does nothing.
void set_file_times(int64_t seconds, const char *path, RunSettings *settings);
