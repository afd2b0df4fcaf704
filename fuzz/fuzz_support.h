// Helpers shared by the fuzz targets: a scratch working directory, quiet
// standard streams, and the input cut into pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// For the run of one input: works in a scratch directory and goes back to
// the directory it was in when the input ends, so that the corpus and
// artifact paths that libFuzzer uses between inputs may be relative. The
// first one of the process makes the directory under /dev/shm (or /tmp),
// removed at exit, and points standard input at /dev/null and standard
// output at /dev/null unless FUZZ_VERBOSE is set. Files the targets write
// land in that directory. Every target starts with one:
//   FuzzScratch scratch;
class FuzzScratch {
 public:
  FuzzScratch();
  ~FuzzScratch();
  FuzzScratch(const FuzzScratch &) = delete;
  FuzzScratch &operator=(const FuzzScratch &) = delete;

 private:
  int home_;  // descriptor of the directory to go back to
};

// The scratch directory of FuzzScratch.
const std::string &fuzz_dir();

// Writes `text` to `name` in the scratch directory.
void fuzz_write_file(const char *name, const std::string &text);

// The input split at every `separator`; the last piece may be empty.
std::vector<std::string> fuzz_split(const uint8_t *data, size_t size, char separator);

// The input with every '/' turned into '_': names taken from it stay inside
// the scratch directory, so a target never writes or reads outside it.
std::string fuzz_local_text(const uint8_t *data, size_t size);
