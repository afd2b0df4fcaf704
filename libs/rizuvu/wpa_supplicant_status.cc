// STATUS answers of wpa_supplicant.
#include "wpa_supplicant_status.h"

#include <cstring>

#include "hostapd_socket.h"
#include "mac_text.h"

namespace {

// The bytes of an SSID, cut to what an SSID can hold.
struct SsidBytes {
  // One byte less than the caller's buffer, so the copy there keeps a terminating NUL; size alone
  // marks the end here.
  char bytes[RIZUVU_SSID_SIZE - 1];
  size_t size = 0;

  void add(char c) {
    if (size < sizeof bytes) bytes[size++] = c;
  }
};

// An SSID as wpa_supplicant prints it: printable bytes as they are, the
// others as backslash escapes.
SsidBytes decode_ssid(const AnswerText &value) {
  SsidBytes out;
  const char *text = value.data;
  for (size_t i = 0; i < value.size; i++) {
    // A backslash that ends the value has nothing to escape and is kept, so ++i below stays inside
    // the text.
    if (text[i] != '\\' || i + 1 == value.size) {
      out.add(text[i]);
      continue;
    }
    char c = text[++i];
    switch (c) {
      case 'n': out.add('\n'); break;
      case 'r': out.add('\r'); break;
      case 't': out.add('\t'); break;
      case 'e': out.add('\033'); break;
      case 'x':
        // Both digits must lie inside the value: \x01 gives 0 * 16 + 1 = 1. Otherwise \x is kept
        // and the loop copies what follows.
        if (i + 2 < value.size && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
          out.add(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
          i += 2;
        } else {
          out.add('\\');
          out.add('x');
        }
        break;
      default: out.add(c); break;  // \\ and \"
    }
  }
  return out;
}

}  // namespace

int wpa_supplicant_parse_mesh_id(const char *answer, char ssid[RIZUVU_SSID_SIZE]) {
  bool mesh = false, has_ssid = false;
  SsidBytes id;
  const char *line = answer;
  AnswerText key, value;
  while (next_answer_line(line, &key, &value)) {
    if (key == "mode" && value == "mesh") mesh = true;
    if (key == "ssid") {
      // The mode line may come before or after this one, so the decision waits until all lines are
      // read.
      id = decode_ssid(value);
      has_ssid = true;
    }
  }
  if (!mesh || !has_ssid || id.size == 0) return -1;
  // id.size is at most RIZUVU_SSID_SIZE - 1, so at least one zero remains as terminator. Failures
  // return earlier and leave ssid untouched.
  std::memset(ssid, 0, RIZUVU_SSID_SIZE);
  std::memcpy(ssid, id.bytes, id.size);
  return 0;
}

int wpa_supplicant_mesh_id(const char *ifname, char ssid[RIZUVU_SSID_SIZE]) {
  char answer[4096];
  if (wpa_supplicant_request(ifname, "STATUS", answer, sizeof answer) != 0) return -1;
  return wpa_supplicant_parse_mesh_id(answer, ssid);
}
