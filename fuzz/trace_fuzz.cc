// Debug and trace output of what the server sent and what was sent to it
// (--verbose, --trace, --trace-ascii, --trace-time). Input: one byte picks
// the trace kind and the time stamps, then pieces separated by NUL, each
// handed to the debug callback as the next kind of information.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "foundation/records.h"
#include "fuzz_support.h"
#include "output/trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzScratch scratch;
  if (size < 1)
    return 0;
  static FILE *sink = fopen("/dev/null", "w");
  RunSettings settings;
  memset(&settings, 0, sizeof settings);
  settings.error_stream = sink;
  settings.trace_file_name = const_cast<char *>("%");
  const TraceKind kinds[] = {TRACE_PLAIN, TRACE_ASCII, TRACE_BINARY};
  settings.trace_kind = kinds[data[0] % 3];
  settings.trace_time = data[0] & 0x10;
  settings.stdout_is_terminal = data[0] & 0x20;
  OptionGroup group;
  memset(&group, 0, sizeof group);
  group.settings = &settings;

  const curl_infotype types[] = {CURLINFO_TEXT,     CURLINFO_HEADER_IN,   CURLINFO_HEADER_OUT,
                                 CURLINFO_DATA_IN,  CURLINFO_DATA_OUT,    CURLINFO_SSL_DATA_IN,
                                 CURLINFO_SSL_DATA_OUT};
  std::vector<std::string> pieces = fuzz_split(data + 1, size - 1, '\0');
  for (size_t i = 0; i < pieces.size(); i++) {
    // Each piece in a buffer of its own size, so reading past it is caught.
    size_t length = pieces[i].size();
    std::unique_ptr<char[]> piece(new char[length ? length : 1]);
    memcpy(piece.get(), pieces[i].data(), length);
    curl_infotype type = types[(i + (data[0] >> 6)) % 7];
    on_trace(nullptr, type, piece.get(), length, &group);
  }
  if (settings.trace_stream_opened)
    fclose(settings.trace_stream);
  return 0;
}
