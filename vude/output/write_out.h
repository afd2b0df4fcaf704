// The --write-out formatter.
#pragma once

#include <cstdio>

struct TransferJob;

// Expands `format` for the finished job with its result code.
void print_write_out(const char *format, TransferJob *job, int result);
// `text` escaped for the inside of a JSON string.
void write_json_text(FILE *stream, const char *text);
