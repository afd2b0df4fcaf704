// The stations of an access point as hostapd tells them: the answers to
// STA-FIRST and STA-NEXT on its control socket, each the station's address
// on the first line and then lines of key=value. The lines of hostapd's WPA
// state machine (wpa, AKMSuiteSelector, dot11RSNAStatsSelectedPairwiseCipher)
// are there only for a station that uses WPA.
#pragma once

#include <cstdint>

#include "rizuvu_records.h"

struct HostapdStation {
  uint8_t mac[6];
  // enabled, wpa_version, pair_ciphers and auth_suites; all 0 for a
  // station without WPA.
  crypto_record crypto;
  // RIZUVU_HWMODE_* bits of the station's capabilities as its flags tell:
  // n for [HT], ac for [VHT], ax for [HE] and [EHT], b for [NonERP].
  uint8_t hwmodes;
};

// Fills *out from one station's answer (NUL-terminated text). Returns 0, or
// -1 when the answer is not about a station (empty, FAIL, ...).
int hostapd_parse_station(const char *answer, HostapdStation *out);

using HostapdStationFn = void (*)(const HostapdStation &station, void *arg);

// Calls fn for each station hostapd has on interface ifname, in hostapd's
// order, asking for at most limit of them. Returns 0, or -1 when hostapd
// has no socket for the interface or does not answer the first request.
int hostapd_stations(const char *ifname, int limit, HostapdStationFn fn, void *arg);
