#include "foundation/file_size.h"

#include <unistd.h>

int64_t known_file_size(int fd, const struct stat &info) {
  if (!S_ISREG(info.st_mode))
    return -1;
  if (info.st_size > 0)
    return static_cast<int64_t>(info.st_size);
  // One byte at offset 0 tells an empty file from one that only says so;
  // pread leaves the descriptor where it was.
  char byte;
  return pread(fd, &byte, 1, 0) == 0 ? 0 : -1;
}
