// The -F form parser with header files, and the MIME conversion of what it
// built. Input: form arguments, one per line, up to the first NUL; what
// follows is the content of the files "hdr" and "part" that the arguments
// can name (headers=@hdr, @part, <part).
#include <cstring>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "builders/form_parser.h"
#include "foundation/easy_handle.h"
#include "fuzz_support.h"
#include "vude_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzScratch scratch;
  static EasyHandle *easy = curl_easy_init();
  std::string text = fuzz_local_text(data, size);
  size_t nul = text.find('\0');
  std::string arguments = text.substr(0, nul);
  std::string files = nul == std::string::npos ? "" : text.substr(nul + 1);
  fuzz_write_file("hdr", files);
  fuzz_write_file("part", files);

  RunSettings settings;
  vude_run_start(&settings);
  bool literal = size > 0 && (data[0] & 0x80);
  FormPart *root = nullptr;
  FormPart *current = nullptr;
  for (std::string &argument :
       fuzz_split(reinterpret_cast<const uint8_t *>(arguments.data()), arguments.size(), '\n'))
    if (parse_form_option(settings.last_group, argument.c_str(), &root, &current, literal) != 0)
      break;
  curl_mime *mime = nullptr;
  if (root && build_mime(easy, root, &mime) == 0)
    curl_mime_free(mime);
  free_form_tree(root);
  vude_run_finish(&settings);
  return 0;
}
