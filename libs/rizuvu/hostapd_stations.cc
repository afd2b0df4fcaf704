// STA-FIRST and STA-NEXT answers of hostapd.
#include "hostapd_stations.h"

#include <cstdio>
#include <cstring>

#include "hostapd_socket.h"
#include "mac_text.h"
#include "suites.h"

namespace {

// A suite selector as hostapd writes it, "00-0f-ac-4" (the type in
// decimal), as the bits map gives for its type; 0 for other organisations.
uint8_t suite_bits(const AnswerText &text, uint8_t (*map)(uint8_t)) {
  char selector[32];
  if (text.size >= sizeof selector) return 0;
  std::memcpy(selector, text.data, text.size);
  selector[text.size] = '\0';
  unsigned oui[3], type;
  char end;
  if (std::sscanf(selector, "%2x-%2x-%2x-%u%c", &oui[0], &oui[1], &oui[2], &type, &end) != 4 ||
      type > 255)
    return 0;
  const uint8_t got[3] = {static_cast<uint8_t>(oui[0]), static_cast<uint8_t>(oui[1]),
                          static_cast<uint8_t>(oui[2])};
  if (std::memcmp(got, kRsnOui, 3) != 0 && std::memcmp(got, kWpaOui, 3) != 0) return 0;
  return map(static_cast<uint8_t>(type));
}

// Mode bits of the words of a flags line, "[AUTH][ASSOC][HT][VHT]".
uint8_t flag_modes(const AnswerText &flags) {
  const struct {
    const char *word;
    uint8_t mode;
  } kModes[] = {{"[HT]", RIZUVU_HWMODE_N}, {"[VHT]", RIZUVU_HWMODE_AC},
                {"[HE]", RIZUVU_HWMODE_AX}, {"[EHT]", RIZUVU_HWMODE_AX},
                {"[NonERP]", RIZUVU_HWMODE_B}};
  uint8_t modes = 0;
  for (const auto &m : kModes)
    if (flags.contains(m.word)) modes |= m.mode;
  return modes;
}

}  // namespace

int hostapd_parse_station(const char *answer, HostapdStation *out) {
  HostapdStation s{};
  const char *line = answer;
  AnswerText key, value;
  if (!next_answer_line(line, &key, &value) || !key.empty() || !mac_from_text(value.data, value.size, s.mac))
    return -1;
  while (next_answer_line(line, &key, &value)) {
    if (key == "wpa" && (value == "1" || value == "2")) {
      s.crypto.enabled = 1;
      s.crypto.wpa_version = static_cast<uint8_t>(value.data[0] - '0');
    } else if (key == "flags") {
      s.hwmodes = flag_modes(value);
    } else if (key == "AKMSuiteSelector") {
      s.crypto.auth_suites = suite_bits(value, suite_akm_bits);
    } else if (key == "dot11RSNAStatsSelectedPairwiseCipher") {
      s.crypto.pair_ciphers = suite_bits(value, suite_cipher_bits);
    }
  }
  // Without the state machine's wpa line the other lines do not count.
  if (!s.crypto.enabled) s.crypto = crypto_record{};
  *out = s;
  return 0;
}

int hostapd_stations(const char *ifname, int limit, HostapdStationFn fn, void *arg) {
  char answer[4096];
  if (hostapd_request(ifname, "STA-FIRST", answer, sizeof answer) != 0) return -1;
  HostapdStation s;
  for (int n = 0; n < limit && hostapd_parse_station(answer, &s) == 0; n++) {
    fn(s, arg);
    char command[32];
    std::snprintf(command, sizeof command, "STA-NEXT %02x:%02x:%02x:%02x:%02x:%02x", s.mac[0],
                  s.mac[1], s.mac[2], s.mac[3], s.mac[4], s.mac[5]);
    if (hostapd_request(ifname, command, answer, sizeof answer) != 0) break;
  }
  return 0;
}
