// The argument dispatcher: the input's lines up to the first NUL are the
// program arguments; what follows is the content of the file "f", which
// options that read files name (-H @f, -d @f, -w @f, --data-urlencode n@f).
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "fuzz_support.h"
#include "vude_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzScratch scratch;
  std::string text = fuzz_local_text(data, size);
  size_t nul = text.find('\0');
  fuzz_write_file("f", nul == std::string::npos ? "" : text.substr(nul + 1));
  text = text.substr(0, nul);
  std::vector<std::string> words =
      fuzz_split(reinterpret_cast<const uint8_t *>(text.data()), text.size(), '\n');
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>("vude"));
  for (std::string &w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);

  RunSettings settings;
  vude_run_start(&settings);
  parse_arguments(&settings, static_cast<int>(argv.size() - 1), argv.data());
  vude_run_finish(&settings);
  return 0;
}
