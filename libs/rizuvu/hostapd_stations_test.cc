#include "hostapd_stations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char kHead[] = "02:00:00:00:02:01\nflags=[AUTH][ASSOC][AUTHORIZED]\naid=1\n";

// The lines of hostapd's WPA state machine for a station.
std::string wpa_lines(const char *pairwise, int wpa, const char *akm) {
  return std::string("dot11RSNAStatsSTAAddress=02:00:00:00:02:01\ndot11RSNAStatsVersion=1\n") +
         "dot11RSNAStatsSelectedPairwiseCipher=" + pairwise + "\n" +
         "dot11RSNAStatsTKIPLocalMICFailures=0\nwpa=" + std::to_string(wpa) +
         "\nAKMSuiteSelector=" + akm + "\nhostapdWPAPTKState=11\nhostapdMFPR=0\n";
}

TEST(HostapdStations, SecurityOfAStation) {
  const struct {
    const char *what;
    std::string answer;
    crypto_record crypto;  // enabled, wpa_version, group, pair, suites, auth_algs
  } cases[] = {
      {"WPA2-PSK", kHead + wpa_lines("00-0f-ac-4", 2, "00-0f-ac-2"), {1, 2, 0, 16, 4, 0}},
      {"SAE", kHead + wpa_lines("00-0f-ac-4", 2, "00-0f-ac-8"), {1, 2, 0, 16, 8, 0}},
      {"PSK-SHA256", kHead + wpa_lines("00-0f-ac-4", 2, "00-0f-ac-6"), {1, 2, 0, 16, 4, 0}},
      {"802.1X", kHead + wpa_lines("00-0f-ac-4", 2, "00-0f-ac-1"), {1, 2, 0, 16, 2, 0}},
      // The suite type is decimal: 00-0f-ac-24 is SAE with a group key.
      {"SAE-EXT-KEY", kHead + wpa_lines("00-0f-ac-4", 2, "00-0f-ac-24"), {1, 2, 0, 16, 8, 0}},
      {"WPA TKIP", kHead + wpa_lines("00-50-f2-2", 1, "00-50-f2-2"), {1, 1, 0, 4, 4, 0}},
      // An open network has no WPA state machine, so no such lines.
      {"open", std::string(kHead) + "rx_packets=3\n", {0, 0, 0, 0, 0, 0}},
      // Suites of an unknown organisation count for nothing.
      {"other OUI", kHead + wpa_lines("00-11-22-4", 2, "00-11-22-2"), {1, 2, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    HostapdStation s;
    std::memset(&s, 9, sizeof s);
    ASSERT_EQ(hostapd_parse_station(c.answer.c_str(), &s), 0) << c.what;
    const uint8_t mac[6] = {0x02, 0, 0, 0, 0x02, 0x01};
    EXPECT_EQ(std::memcmp(s.mac, mac, 6), 0) << c.what;
    EXPECT_EQ(s.crypto.enabled, c.crypto.enabled) << c.what;
    EXPECT_EQ(s.crypto.wpa_version, c.crypto.wpa_version) << c.what;
    EXPECT_EQ(s.crypto.group_ciphers, c.crypto.group_ciphers) << c.what;
    EXPECT_EQ(s.crypto.pair_ciphers, c.crypto.pair_ciphers) << c.what;
    EXPECT_EQ(s.crypto.auth_suites, c.crypto.auth_suites) << c.what;
    EXPECT_EQ(s.crypto.auth_algs, c.crypto.auth_algs) << c.what;
  }
}

TEST(HostapdStations, ModesFromFlags) {
  const struct {
    const char *flags;
    uint8_t modes;
  } cases[] = {
      {"[AUTH][ASSOC][AUTHORIZED]", 0},
      {"[AUTH][ASSOC][AUTHORIZED][SHORT_PREAMBLE][NonERP]", RIZUVU_HWMODE_B},
      {"[AUTH][ASSOC][AUTHORIZED][WMM][HT]", RIZUVU_HWMODE_N},
      {"[AUTH][ASSOC][AUTHORIZED][WMM][MFP][HT][VHT]", RIZUVU_HWMODE_N | RIZUVU_HWMODE_AC},
      {"[AUTH][ASSOC][AUTHORIZED][WMM][HT][HE]", RIZUVU_HWMODE_N | RIZUVU_HWMODE_AX},
      // Vendor VHT on 2.4 GHz is not VHT.
      {"[AUTH][ASSOC][HT][VENDOR_VHT]", RIZUVU_HWMODE_N},
  };
  for (const auto &c : cases) {
    std::string answer = std::string("02:00:00:00:02:01\nflags=") + c.flags + "\naid=1\n";
    HostapdStation s;
    ASSERT_EQ(hostapd_parse_station(answer.c_str(), &s), 0) << c.flags;
    EXPECT_EQ(s.hwmodes, c.modes) << c.flags;
  }
}

TEST(HostapdStations, AnswersThatAreNoStation) {
  // The end of STA-NEXT (empty), an unknown station, an unknown command, a
  // first line that is no address.
  for (const char *answer : {"", "FAIL\n", "UNKNOWN COMMAND\n", "flags=[AUTH]\n",
                             "02:00:00:00:02\n", "02:00:00:00:02:0x\n"}) {
    HostapdStation s;
    EXPECT_EQ(hostapd_parse_station(answer, &s), -1) << answer;
  }
}

}  // namespace
