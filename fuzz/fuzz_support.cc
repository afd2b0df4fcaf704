/*
 * Moves each fuzz input into one scratch directory per process and turns its bytes into text. The
 * first FuzzScratch creates the directory and redirects the streams; later ones only enter it, so
 * files remain from input to input until overwritten. fuzz_write_file opens names relative to the
 * working directory, so it needs a live FuzzScratch.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Empty until make_scratch succeeds, which is how the constructor knows to call it.
std::string scratch;

void remove_scratch() {
  if (scratch.empty())
    return;
  std::string command = "rm -rf '" + scratch + "'";
  if (chdir("/") == 0 && system(command.c_str()) != 0)
    fprintf(stderr, "fuzz: could not remove %s\n", scratch.c_str());
}

void redirect(int fd, int flags) {
  int null_fd = open("/dev/null", flags);
  // If fd was closed, open may return fd itself; closing it then would undo the redirection.
  if (null_fd >= 0 && null_fd != fd) {
    dup2(null_fd, fd);
    close(null_fd);
  }
}

void make_scratch() {
  // Memory-backed when possible: the targets rewrite small files at every
  // input, and a disk file system flushes each rewritten file.
  char in_memory[] = "/dev/shm/fuzz-scratch.XXXXXX";
  char on_disk[] = "/tmp/fuzz-scratch.XXXXXX";
  char *pattern = mkdtemp(in_memory);
  if (!pattern)
    pattern = mkdtemp(on_disk);
  if (!pattern) {
    perror("fuzz: scratch directory");
    abort();
  }
  scratch = pattern;
  atexit(remove_scratch);
  redirect(0, O_RDONLY);
  if (!getenv("FUZZ_VERBOSE")) {
    // Text already buffered must reach the old output before descriptor 1 changes.
    fflush(stdout);
    redirect(1, O_WRONLY);
  }
}

}  // namespace

FuzzScratch::FuzzScratch() {
  if (scratch.empty())
    make_scratch();
  // Opened before chdir, while "." is still the caller's directory.
  home_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home_ < 0 || chdir(scratch.c_str()) != 0) {
    perror("fuzz: scratch directory");
    abort();
  }
}

FuzzScratch::~FuzzScratch() {
  if (fchdir(home_) != 0) {
    perror("fuzz: back from the scratch directory");
    abort();
  }
  close(home_);
}

const std::string &fuzz_dir() { return scratch; }

void fuzz_write_file(const char *name, const std::string &text) {
  FILE *f = fopen(name, "wb");
  if (!f) {
    perror(name);
    abort();
  }
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

std::vector<std::string> fuzz_split(const uint8_t *data, size_t size, char separator) {
  // Starts with one piece, so empty input yields one empty string and "a\n\nb" split at '\n'
  // yields "a", "", "b".
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; i++) {
    if (static_cast<char>(data[i]) == separator)
      pieces.emplace_back();
    else
      pieces.back().push_back(static_cast<char>(data[i]));
  }
  return pieces;
}

std::string fuzz_local_text(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  for (char &c : text)
    if (c == '/')
      c = '_';
  return text;
}
