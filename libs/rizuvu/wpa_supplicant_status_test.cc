#include "wpa_supplicant_status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WpaSupplicantStatus, MeshIdOfAMeshPoint) {
  const struct {
    std::string answer;
    const char *id;  // null: no mesh ID
  } cases[] = {
      {"bssid=02:00:00:00:01:02\nfreq=5745\nssid=backhaul\nid=0\nmode=mesh\n"
       "wpa_state=COMPLETED\n",
       "backhaul"},
      // SSIDs are printed with escapes for what is not printable.
      {"ssid=a\\\"b\\\\c\\x01d\\te\nmode=mesh\n", "a\"b\\c\x01" "d\te"},
      {"mode=mesh\nssid=" + std::string(40, 'm') + "\n", "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"},
      // The SSID of a station interface is the kernel's to tell.
      {"bssid=02:00:00:00:04:01\nssid=Upstream\nmode=station\nwpa_state=COMPLETED\n", nullptr},
      {"wpa_state=DISCONNECTED\nmode=mesh\n", nullptr},
      {"ssid=\nmode=mesh\n", nullptr},
      {"FAIL\n", nullptr},
      {"", nullptr},
  };
  for (const auto &c : cases) {
    char ssid[RIZUVU_SSID_SIZE] = "untouched";
    int rc = wpa_supplicant_parse_mesh_id(c.answer.c_str(), ssid);
    if (c.id == nullptr) {
      EXPECT_EQ(rc, -1) << c.answer;
      EXPECT_STREQ(ssid, "untouched") << c.answer;
    } else {
      EXPECT_EQ(rc, 0) << c.answer;
      EXPECT_STREQ(ssid, c.id) << c.answer;
    }
  }
}

}  // namespace
