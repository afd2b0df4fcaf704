// A descriptor that is closed when it goes out of scope.
#pragma once

#include <unistd.h>

struct FileDescriptor {
  int fd;  // -1 for none
  explicit FileDescriptor(int d) : fd(d) {}
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;
  ~FileDescriptor() {
    if (fd >= 0) close(fd);
  }
};
