// The configuration file reader: the input is a file read with -K.
#include <string>

#include "cli/config_file.h"
#include "fuzz_support.h"
#include "vude_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzScratch scratch;
  fuzz_write_file("config", fuzz_local_text(data, size));
  RunSettings settings;
  vude_run_start(&settings);
  read_config_file("config", &settings);
  vude_run_finish(&settings);
  return 0;
}
