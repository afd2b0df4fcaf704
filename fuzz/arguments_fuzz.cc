// The argument dispatcher: the input's lines are the program arguments.
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "fuzz_support.h"
#include "vude_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_setup();
  std::string text = fuzz_local_text(data, size);
  std::vector<std::string> words =
      fuzz_split(reinterpret_cast<const uint8_t *>(text.data()), text.size(), '\n');
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>("vude"));
  for (std::string &w : words)
    argv.push_back(w.data());  // an embedded NUL ends that argument early, as in argv
  argv.push_back(nullptr);

  RunSettings settings;
  vude_run_start(&settings);
  parse_arguments(&settings, static_cast<int>(argv.size() - 1), argv.data());
  vude_run_finish(&settings);
  return 0;
}
