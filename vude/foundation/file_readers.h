// The readers of whole files named by "@file" values and the like.
#pragma once

#include <cstddef>
#include <cstdio>

#include "foundation/arg_status.h"

// Reads a text file line by line, dropping each line's carriage return and
// line feed and joining the lines with nothing between them (at most 256 MiB).
// *text becomes an owned NUL-terminated text, or none when nothing was read
// or no stream was given. ARG_OK or ARG_OUT_OF_MEMORY.
ArgStatus read_text_file(FILE *stream, char **text);
// Reads a stream whole (at most 1 GiB). *bytes becomes an owned buffer with
// a NUL after its *size bytes, or none with size 0 for an empty stream or no
// stream. ARG_OK or ARG_OUT_OF_MEMORY.
ArgStatus read_binary_file(FILE *stream, char **bytes, size_t *size);
