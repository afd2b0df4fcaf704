// --write-out formats. Input: the format; after the first NUL, the texts the
// job carries (URL, output name, error text, one line each), which the
// format prints plainly or escaped inside the JSON object.
#include <cstring>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "foundation/easy_handle.h"
#include "fuzz_support.h"
#include "output/write_out.h"
#include "transfer/transfer_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzScratch scratch;
  static EasyHandle *easy = [] {
    curl_global_init(CURL_GLOBAL_ALL);
    return curl_easy_init();
  }();
  std::vector<std::string> parts = fuzz_split(data, size, '\0');
  std::string format = parts[0];
  std::vector<std::string> texts;
  if (parts.size() > 1)
    texts = fuzz_split(reinterpret_cast<const uint8_t *>(parts[1].data()), parts[1].size(), '\n');
  texts.resize(3);

  TransferJob job;
  memset(&job, 0, sizeof job);
  job.easy = easy;
  job.url = texts[0].data();
  job.body.path = texts[1].empty() ? nullptr : texts[1].data();
  snprintf(job.error_text, sizeof job.error_text, "%s", texts[2].c_str());
  job.url_number = static_cast<int>(size % 7);
  job.header_count = static_cast<int>(size % 13);
  int result = size > 0 ? data[size - 1] % 100 : 0;
  print_write_out(format.c_str(), &job, result);
  return 0;
}
