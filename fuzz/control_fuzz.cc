// Answers of hostapd's and wpa_supplicant's control sockets (GET_CONFIG,
// STA-FIRST/STA-NEXT, STATUS). Input: the first byte picks the parser; the
// rest is the answer, cut at a NUL as the socket reader terminates it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostapd_config.h"
#include "hostapd_stations.h"
#include "wpa_supplicant_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  uint8_t which = data[0] % 3;
  std::string answer(reinterpret_cast<const char *>(data + 1), size - 1);
  switch (which) {
    case 0: {
      crypto_record c;
      hostapd_parse_config(answer.c_str(), &c);
      break;
    }
    case 1: {
      HostapdStation s;
      hostapd_parse_station(answer.c_str(), &s);
      break;
    }
    case 2: {
      char ssid[RIZUVU_SSID_SIZE];
      if (wpa_supplicant_parse_mesh_id(answer.c_str(), ssid) == 0 &&
          !memchr(ssid, '\0', sizeof ssid))
        abort();  // a mesh ID without its terminator
      break;
    }
  }
  return 0;
}
