// The --write-out formatter and the --xattr attributes.
#pragma once

#include <cstdio>

#include <curl/curl.h>

#include "foundation/easy_handle.h"

struct TransferJob;

// How a variable's value is printed; WRITER_NONE for the control variables.
enum WriteOutWriter { WRITER_NONE, WRITER_TIME, WRITER_SIZE, WRITER_NUMBER, WRITER_TEXT };

struct WriteOutEntry {
  const char *name;      // variable name between the braces
  int variable_id;       // identifies the variable (http_code and response_code share one)
  CURLINFO info_code;    // what to ask libcurl; CURLINFO_NONE when we supply the value
  WriteOutWriter writer; // how the value is printed
};

// The variables, sorted by name, ended by a row with a null name.
extern const WriteOutEntry kWriteOutVariables[];

// Expands `format` for the finished job with its result code.
void print_write_out(const char *format, TransferJob *job, int result);
// The `json` variable: every variable as one JSON object.
void write_json_object(FILE *stream, const WriteOutEntry *table, TransferJob *job, int result);
// `text` escaped for the inside of a JSON string.
void write_json_text(FILE *stream, const char *text);
// Stores origin URL, referrer and content type as extended attributes of the
// open file; 0 or the failing fsetxattr result (errno set).
int store_file_attributes(EasyHandle *handle, int descriptor);
