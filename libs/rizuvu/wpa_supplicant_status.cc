// STATUS answers of wpa_supplicant.
#include "wpa_supplicant_status.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "hostapd_socket.h"
#include "mac_text.h"

namespace {

// An SSID as wpa_supplicant prints it: printable bytes as they are, the
// others as backslash escapes.
std::string decode_ssid(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'e': out += '\033'; break;
      case 'x':
        if (i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
          out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
          i += 2;
        } else {
          out += "\\x";
        }
        break;
      default: out += c; break;  // \\ and \"
    }
  }
  return out;
}

}  // namespace

int wpa_supplicant_parse_mesh_id(const char *answer, char ssid[RIZUVU_SSID_SIZE]) {
  bool mesh = false, has_ssid = false;
  std::string id;
  const char *line = answer;
  std::string key, value;
  while (next_answer_line(line, &key, &value)) {
    if (key == "mode" && value == "mesh") mesh = true;
    if (key == "ssid") {
      id = decode_ssid(value);
      has_ssid = true;
    }
  }
  if (!mesh || !has_ssid || id.empty()) return -1;
  size_t n = std::min(id.size(), static_cast<size_t>(RIZUVU_SSID_SIZE - 1));
  std::memset(ssid, 0, RIZUVU_SSID_SIZE);
  std::memcpy(ssid, id.data(), n);
  return 0;
}

int wpa_supplicant_mesh_id(const char *ifname, char ssid[RIZUVU_SSID_SIZE]) {
  char answer[4096];
  if (wpa_supplicant_request(ifname, "STATUS", answer, sizeof answer) != 0) return -1;
  return wpa_supplicant_parse_mesh_id(answer, ssid);
}
