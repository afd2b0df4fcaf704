/*
 * Pins the exact texts of the value formatters, from plain numbers to encryption settings and
 * SSIDs. Most expectations compare a result at once, before the same formatter runs again and
 * reuses its static area. Bit sets are mostly written as plain numbers, so a changed constant
 * shows up here as well. The SSID test goes through a fake backend operation whose text and return
 * value are set before each call.
 */
#include "describe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(DescribeNumbers, ChannelFrequencySignalNoiseBitrate) {
  EXPECT_STREQ(describe_channel(11), "11");
  EXPECT_STREQ(describe_channel(0), "unknown");
  EXPECT_STREQ(describe_channel(-1), "unknown");
  EXPECT_STREQ(describe_frequency(2412), "2.412 GHz");
  EXPECT_STREQ(describe_frequency(5180), "5.180 GHz");
  EXPECT_STREQ(describe_frequency(0), "unknown");
  EXPECT_STREQ(describe_frequency(-1), "unknown");
  // 60 GHz channels need ten characters.
  EXPECT_STREQ(describe_frequency(60480), "60.480 GHz");
  EXPECT_STREQ(describe_signal(-60), "-60 dBm");
  EXPECT_STREQ(describe_signal(0), "unknown");
  EXPECT_STREQ(describe_noise(-95), "-95 dBm");
  EXPECT_STREQ(describe_noise(0), "unknown");
  EXPECT_STREQ(describe_bitrate(54000), "54.0 MBit/s");
  EXPECT_STREQ(describe_bitrate(866700), "866.7 MBit/s");
  // Tenths are cut off, not rounded: 72299 leaves 299 below the full MBit, which gives 2. In the
  // same way 650 gives "0.6".
  EXPECT_STREQ(describe_bitrate(72299), "72.2 MBit/s");
  EXPECT_STREQ(describe_bitrate(650), "0.6 MBit/s");
  EXPECT_STREQ(describe_bitrate(0), "unknown");
  EXPECT_STREQ(describe_bitrate(-1), "unknown");
  EXPECT_STREQ(describe_bitrate(11529400), "11529.4 MBit/s");
}

TEST(DescribeNumbers, MacIsUpperCase) {
  // The bytes 0x02 and 0x0e check that small values keep their leading zero.
  const uint8_t mac[6] = {0x02, 0xab, 0xcd, 0x0e, 0xf0, 0xff};
  EXPECT_STREQ(describe_mac(mac), "02:AB:CD:0E:F0:FF");
}

TEST(DescribeRate, Details) {
  // The numbers are rate in kbit/s, MCS index, flags, channel width in MHz and count of spatial
  // streams. A rate of 0 hides all other details, a stream count of 0 drops only its own part, and
  // HT wins when both flags are set.
  struct Case {
    rate_record rate;
    const char *text;
  } cases[] = {
      {{0, 7, RIZUVU_RATE_HT, 40, 2}, "unknown"},
      {{54000, 0, 0, 20, 0}, "54.0 MBit/s"},
      {{866700, 9, RIZUVU_RATE_VHT, 80, 2}, "866.7 MBit/s, VHT-MCS 9, 80MHz, VHT-NSS 2"},
      {{433300, 9, RIZUVU_RATE_VHT, 80, 0}, "433.3 MBit/s, VHT-MCS 9, 80MHz"},
      {{150000, 7, RIZUVU_RATE_HT, 40, 2}, "150.0 MBit/s, MCS 7, 40MHz"},
      {{150000, 7, RIZUVU_RATE_HT | RIZUVU_RATE_VHT, 40, 2}, "150.0 MBit/s, MCS 7, 40MHz"},
  };
  for (const Case &c : cases) EXPECT_STREQ(describe_rate(&c.rate), c.text) << c.text;
}

TEST(DescribeCrypto, AuthSuitesAndCiphers) {
  // The bits are 1 for none, 2 for 802.1X, 4 for PSK and 8 for SAE. 16 has no word, so alone it
  // gives "unknown", unlike the empty set.
  EXPECT_STREQ(describe_auth_suites(4 | 8), "PSK/SAE");
  EXPECT_STREQ(describe_auth_suites(0), "NONE");
  EXPECT_STREQ(describe_auth_suites(2 | 1), "802.1X/NONE");
  EXPECT_STREQ(describe_auth_suites(1 | 2 | 4 | 8), "PSK/802.1X/SAE/NONE");
  EXPECT_STREQ(describe_auth_suites(16), "unknown");
  EXPECT_STREQ(describe_ciphers(4 | 16), "TKIP, CCMP");
  EXPECT_STREQ(describe_ciphers(0), "NONE");
  EXPECT_STREQ(describe_ciphers(1 | 16), "CCMP, NONE");
  EXPECT_STREQ(describe_ciphers(255), "WEP-40, WEP-104, TKIP, CCMP, WRAP, AES-OCB, CKIP, NONE");
}

TEST(DescribeCrypto, Encryption) {
  // The numbers are enabled, WPA version, group ciphers, pair ciphers, authentication suites and
  // authentication algorithms. The first row shows that a disabled record gives "none" whatever
  // else it holds, and the last that an unlisted WPA version gives "unknown".
  struct Case {
    crypto_record crypto;
    const char *text;
  } cases[] = {
      {{0, 2, 16, 16, 4, 1}, "none"},
      {{1, 0, 0, 0, 0, 0}, "none"},
      {{1, 2, 16, 16, 4, 0}, "WPA2 PSK (CCMP)"},
      {{1, 2, 16, 16, 12, 0}, "mixed WPA2/WPA3 PSK/SAE (CCMP)"},
      {{1, 2, 16, 16, 8, 0}, "WPA3 SAE (CCMP)"},
      {{1, 2, 4, 16, 2, 0}, "WPA2 802.1X (TKIP, CCMP)"},
      {{1, 1, 4, 4, 4, 0}, "WPA PSK (TKIP)"},
      {{1, 3, 4, 16, 4, 0}, "mixed WPA/WPA2 PSK (TKIP, CCMP)"},
      {{1, 0, 32, 32, 0, 1}, "WEP Open System (WEP-104)"},
      {{1, 0, 2, 2, 0, 2}, "WEP Shared Auth (WEP-40)"},
      {{1, 0, 2, 2 | 32, 0, 3}, "WEP Open/Shared (WEP-40, WEP-104)"},
      {{1, 0, 2, 2, 0, 4}, "WEP (WEP-40)"},
      {{1, 4, 16, 16, 4, 0}, "unknown"},
  };
  for (const Case &c : cases) EXPECT_STREQ(describe_encryption(&c.crypto), c.text) << c.text;
  EXPECT_STREQ(describe_encryption(nullptr), "unknown");
}

TEST(DescribeModes, HardwareAndStation) {
  // The bits rise from 1 for a through b, g, n, ac and ad to 64 for ax, so 127 sets them all.
  EXPECT_STREQ(describe_hw_modes(1 | 8 | 16), "802.11an/ac");
  EXPECT_STREQ(describe_hw_modes(2 | 4 | 8), "802.11bgn");
  EXPECT_STREQ(describe_hw_modes(127), "802.11abgn/ac/ad/ax");
  EXPECT_STREQ(describe_hw_modes(0), "unknown");
  EXPECT_STREQ(describe_hw_modes(-1), "unknown");
  // Rows with several bits check which mode is preferred: 4 | 1 must give "g", although the bit of
  // a is lower.
  const struct {
    uint8_t bits;
    const char *phy;
  } phys[] = {{2 | 4 | 8, "b"}, {4 | 1, "g"}, {1 | 8, "a"}, {8 | 16, "n"},
              {16, "ac"},       {32, "ad"},   {64, "ax"},   {0, "?"}, {128, "?"}};
  for (const auto &p : phys) EXPECT_STREQ(describe_station_phy(p.bits), p.phy) << int(p.bits);
}

TEST(DescribeModes, StationSecurity) {
  // The row with version 2 and suite 2 shows that 802.1X is reported as "WPA2PSK" too.
  const struct {
    uint8_t version, suites;
    const char *text;
  } cases[] = {{3, 4, "WPA2PSK"},   {2, 8, "SAE"},    {2, 12, "SAEPSKMIX"}, {2, 2, "WPA2PSK"},
               {2, 4, "WPA2PSK"},   {1, 4, "WPAPSK"}, {0, 4, "NONE"},       {4, 8, "NONE"}};
  for (const auto &c : cases)
    EXPECT_STREQ(describe_station_security(c.version, c.suites), c.text) << int(c.version);
}

std::string fake_ssid;
int fake_ssid_ok = 0;
int fake_ssid_op(const char *, char *out) {
  // Copies no terminator, so the text ends correctly only if the caller clears its area beforehand
  // and closes the last byte.
  std::memcpy(out, fake_ssid.data(), fake_ssid.size());
  return fake_ssid_ok;
}

TEST(DescribeSsid, QuotedUnknownAndFull) {
  fake_ssid = "OpenWrt";
  fake_ssid_ok = 0;
  EXPECT_STREQ(describe_ssid(fake_ssid_op, "wlan0"), "\"OpenWrt\"");
  fake_ssid = std::string(32, 'x');
  EXPECT_STREQ(describe_ssid(fake_ssid_op, "wlan0"), ("\"" + fake_ssid + "\"").c_str());
  // A backend that fills all 33 bytes still gives a terminated text.
  fake_ssid = std::string(33, 'y');
  // The last of the 33 bytes gives way to the terminator, so 32 letters and two quotes remain.
  EXPECT_EQ(std::strlen(describe_ssid(fake_ssid_op, "wlan0")), 34u);
  fake_ssid = "";
  EXPECT_STREQ(describe_ssid(fake_ssid_op, "wlan0"), "unknown");
  // The fake copies its text and then reports failure, so this checks that the text of a failed
  // operation is not shown.
  fake_ssid = "written before failing";
  fake_ssid_ok = -1;
  EXPECT_STREQ(describe_ssid(fake_ssid_op, "wlan0"), "unknown");
  EXPECT_STREQ(describe_ssid(nullptr, "wlan0"), "unknown");
}

}  // namespace
