// libcurl's header callback: header dump, ETag file, the output name from
// Content-Disposition, the header count and --include output.
#pragma once

#include <cstddef>

#include <curl/curl.h>

#include "foundation/easy_handle.h"

// CURLOPT_HEADERFUNCTION with the TransferJob as CURLOPT_HEADERDATA. Returns
// size * count, or a different count to fail the transfer with a write
// error.
size_t on_header_line(char *data, size_t size, size_t count, void *job);

// The file name a Content-Disposition line (`length` bytes, starting with
// the header name) carries, as a malloc'ed text, or none when it has no
// usable name. Directory parts are removed; an empty quoted name gives "".
char *disposition_file_name(const char *line, size_t length);

// The CURLPROTO_* bit of the transfer's protocol, 0 when libcurl cannot tell.
long transfer_protocol(EasyHandle *easy);
