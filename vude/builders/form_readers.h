// The read callbacks of form parts whose content is read while the form
// is sent: standard input, and files of unknown size.
#pragma once

#include <cstddef>

#include <curl/curl.h>

// Read and seek callbacks of a standard-input form part (curl_mime_data_cb
// with the FormPart as argument).
size_t on_stdin_part_read(char *buffer, size_t size, size_t count, void *part);
int on_stdin_part_seek(void *part, curl_off_t offset, int origin);

// Read, seek and free callbacks of a form part read from an open file to
// its end, for a file whose size is not known beforehand (curl_mime_data_cb
// with the FILE as argument; the part closes it).
size_t on_file_part_read(char *buffer, size_t size, size_t count, void *file);
int on_file_part_seek(void *file, curl_off_t offset, int origin);
void close_file_part(void *file);
