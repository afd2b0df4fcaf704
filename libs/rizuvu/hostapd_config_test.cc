#include "hostapd_config.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char *answer;
  crypto_record crypto;  // enabled, wpa_version, group, pair, suites, auth_algs
};

TEST(HostapdConfig, CryptoRecordFromGetConfig) {
  const Case cases[] = {
      {"bssid=02:00:00:00:00:01\nssid=x\nwpa=2\nkey_mgmt=WPA-PSK\ngroup_cipher=CCMP\n"
       "rsn_pairwise_cipher=CCMP\n",
       {1, 2, 16, 16, 4, 0}},
      // Pairwise ciphers only of the versions in use.
      {"wpa=2\nkey_mgmt=WPA-PSK\ngroup_cipher=CCMP\nrsn_pairwise_cipher=CCMP\n"
       "wpa_pairwise_cipher=TKIP\n",
       {1, 2, 16, 16, 4, 0}},
      {"wpa=1\nkey_mgmt=WPA-PSK\ngroup_cipher=TKIP\nrsn_pairwise_cipher=CCMP\n"
       "wpa_pairwise_cipher=TKIP\n",
       {1, 1, 4, 4, 4, 0}},
      {"wpa=3\nkey_mgmt=WPA-PSK\ngroup_cipher=TKIP\nrsn_pairwise_cipher=CCMP\n"
       "wpa_pairwise_cipher=TKIP CCMP\n",
       {1, 3, 4, 20, 4, 0}},
      {"wpa=2\nkey_mgmt=WPA-PSK SAE FT-PSK FT-SAE\ngroup_cipher=CCMP\n", {1, 2, 16, 0, 12, 0}},
      {"wpa=2\nkey_mgmt=WPA-EAP WPA-EAP-SHA256 FT-EAP\n", {1, 2, 0, 0, 2, 0}},
      {"wpa=2\nkey_mgmt=WPA-PSK-SHA256 OWE\ngroup_cipher=GCMP-256\n", {1, 2, 0, 0, 4, 0}},
      // No WPA: an open network; other lines do not count then.
      {"wpa=0\nkey_mgmt=WPA-PSK\ngroup_cipher=CCMP\n", {0, 0, 0, 0, 0, 0}},
      // hostapd writes no wpa line at all for an open network: the answer
      // is its configuration all the same, which starts with the bssid.
      {"bssid=02:00:00:00:00:01\nssid=open\nwps_state=disabled\n", {0, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    crypto_record got{9, 9, 9, 9, 9, 9};
    ASSERT_EQ(hostapd_parse_config(c.answer, &got), 0) << c.answer;
    EXPECT_EQ(got.enabled, c.crypto.enabled) << c.answer;
    EXPECT_EQ(got.wpa_version, c.crypto.wpa_version) << c.answer;
    EXPECT_EQ(got.group_ciphers, c.crypto.group_ciphers) << c.answer;
    EXPECT_EQ(got.pair_ciphers, c.crypto.pair_ciphers) << c.answer;
    EXPECT_EQ(got.auth_suites, c.crypto.auth_suites) << c.answer;
    EXPECT_EQ(got.auth_algs, c.crypto.auth_algs) << c.answer;
  }
}

TEST(HostapdConfig, AnswersThatAreNoConfiguration) {
  for (const char *answer : {"", "FAIL\n", "UNKNOWN COMMAND\n", "ssid=x\nkey_mgmt=WPA-PSK\n",
                             "wpa=4\n", "wpa=\n", "wpa=22\n", "wpa=2x\n",
                             "bssid=02:00:00:00:00:01\nwpa=5\n"}) {
    crypto_record got{9, 9, 9, 9, 9, 9};
    EXPECT_EQ(hostapd_parse_config(answer, &got), -1) << answer;
    EXPECT_EQ(got.enabled, 9) << answer;  // untouched
  }
}

}  // namespace
