#include "output/header_callback.h"

size_t on_header_line(char *, size_t size, size_t count, void *) { return size * count; }
char *disposition_file_name(const char *, size_t) { return nullptr; }
