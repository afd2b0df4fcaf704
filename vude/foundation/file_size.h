// The size an upload announces for a file before reading it.
#pragma once

#include <cstdint>

#include <sys/stat.h>

// What reading the file open as `fd` from its start gives, as far as it is
// known beforehand: st_size of a regular file (0 for one that is really
// empty), and -1 (unknown: read it to its end) for anything else and for a
// regular file that reports size 0 while reading it gives data, as the
// files of /proc and /sys do. `info` is fstat's record of `fd`.
int64_t known_file_size(int fd, const struct stat &info);
