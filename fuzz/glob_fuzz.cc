// URL patterns and output-name templates. Input: the pattern, then after the
// first line feed the output-name template filled for every URL.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "builders/glob.h"
#include "fuzz_support.h"

namespace {

// Enough URLs to reach every piece's wrap-around without walking ranges of
// billions.
constexpr int kUrlWalkLimit = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzScratch scratch;
  std::string input(reinterpret_cast<const char *>(data), size);
  size_t newline = input.find('\n');
  std::string pattern = input.substr(0, newline);
  std::string name_template = newline == std::string::npos ? "#1" : input.substr(newline + 1);
  if (pattern.find('\0') != std::string::npos || name_template.find('\0') != std::string::npos)
    return -1;

  static FILE *messages = fopen("/dev/null", "w");
  GlobPattern *glob = nullptr;
  uint32_t url_count = 0;
  if (parse_url_glob(&glob, pattern.c_str(), &url_count, messages) != 0) {
    if (glob)
      abort();  // a failed parse hands back no pattern
    return 0;
  }
  if (url_count == 0)
    abort();
  uint32_t produced = 0;
  for (int i = 0; i < kUrlWalkLimit; i++) {
    char *url = nullptr;
    if (expand_next_url(&url, glob) != 0 || !url)
      break;
    produced++;
    char *name = nullptr;
    if (fill_output_name(&name, name_template.c_str(), glob) == 0)
      free(name);
    free(url);
  }
  // Every combination is produced exactly once.
  if (url_count <= static_cast<uint32_t>(kUrlWalkLimit) && produced != url_count)
    abort();
  free_url_glob(glob);
  return 0;
}
