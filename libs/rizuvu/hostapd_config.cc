// GET_CONFIG answers of hostapd.
#include "hostapd_config.h"

#include <cstdlib>
#include <cstring>

#include "hostapd_socket.h"

namespace {

// A word of the answer and the bit it stands for.
struct Word {
  const char *text;
  uint8_t bit;
};

// Key management suites, as key_mgmt names them.
const Word kKeyManagement[] = {
    {"WPA-PSK", RIZUVU_KMGMT_PSK},        {"WPA-PSK-SHA256", RIZUVU_KMGMT_PSK},
    {"FT-PSK", RIZUVU_KMGMT_PSK},         {"WPA-EAP", RIZUVU_KMGMT_8021X},
    {"WPA-EAP-SHA256", RIZUVU_KMGMT_8021X}, {"FT-EAP", RIZUVU_KMGMT_8021X},
    {"SAE", RIZUVU_KMGMT_SAE},            {"FT-SAE", RIZUVU_KMGMT_SAE},
};

// Ciphers, as the *_cipher lines name them; others have no bit and count
// for nothing.
const Word kCiphers[] = {
    {"CCMP", RIZUVU_CIPHER_CCMP},
    {"TKIP", RIZUVU_CIPHER_TKIP},
};

// The bits of the blank-separated words of value.
template <size_t N>
uint8_t bits_of(const AnswerText &value, const Word (&table)[N]) {
  uint8_t bits = 0;
  size_t i = 0;
  while (i < value.size) {
    if (value.data[i] == ' ') {
      i++;
      continue;
    }
    size_t end = i;
    while (end < value.size && value.data[end] != ' ') end++;
    AnswerText word{value.data + i, end - i};
    for (const Word &w : table)
      if (word == w.text) bits |= w.bit;
    i = end;
  }
  return bits;
}

}  // namespace

int hostapd_parse_config(const char *answer, crypto_record *crypto) {
  const int kNoLine = -1, kBadLine = -2;
  int wpa = kNoLine;
  bool has_bssid = false;
  uint8_t suites = 0, group = 0, rsn_pair = 0, wpa_pair = 0;
  const char *line = answer;
  AnswerText key, value;
  while (next_answer_line(line, &key, &value)) {
    if (key == "wpa")
      wpa = value.size == 1 && value.data[0] >= '0' && value.data[0] <= '3' ? value.data[0] - '0' : kBadLine;
    else if (key == "bssid") has_bssid = true;
    else if (key == "key_mgmt") suites = bits_of(value, kKeyManagement);
    else if (key == "group_cipher") group = bits_of(value, kCiphers);
    else if (key == "rsn_pairwise_cipher") rsn_pair = bits_of(value, kCiphers);
    else if (key == "wpa_pairwise_cipher") wpa_pair = bits_of(value, kCiphers);
  }
  // hostapd writes the wpa line only when WPA is on: its configuration
  // (which starts with the bssid) without one is that of an open network.
  if (wpa == kNoLine && has_bssid) wpa = 0;
  if (wpa < 0) return -1;
  crypto_record c{};
  if (wpa != 0) {
    c.enabled = 1;
    c.wpa_version = static_cast<uint8_t>(wpa);
    c.group_ciphers = group;
    // Pairwise ciphers of the versions in use: RSN for WPA2, the other for WPA.
    c.pair_ciphers = static_cast<uint8_t>(((wpa & 2) ? rsn_pair : 0) | ((wpa & 1) ? wpa_pair : 0));
    c.auth_suites = suites;
  }
  *crypto = c;
  return 0;
}

int hostapd_encryption(const char *ifname, crypto_record *crypto) {
  char answer[4096];
  if (hostapd_request(ifname, "GET_CONFIG", answer, sizeof answer) != 0) return -1;
  return hostapd_parse_config(answer, crypto);
}
