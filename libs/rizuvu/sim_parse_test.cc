/*
 * Feeds small simulation files, held as string literals, to sim_parse and checks the SimWorld or
 * the error message that comes back. One test reads a full file and follows its values into the
 * interface, its lists and the world-wide sets. Another runs a table of faulty files, and the last
 * makes allocations fail through the global hook plain_refuse_allocation. That hook has to be
 * cleared again before a parse that should succeed.
 */
#include "sim_world.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SimParse, InterfaceValuesListsAndRecords) {
  const char *text = R"(# a comment
[interface wlan0]
ssid = " two  blanks "
bssid = 02:ab:cd:00:00:01
mode = Mesh Point
channel = 036
txpower_offset = -0x3
hardware_id = 0x14e4 0x4329 0x14e4 1
encryption = 1 2 16 16 4 0
txpowerlist = 0 17 20
frequency_entry = 36 5180
frequency_entry = 52 5260 restricted
countries = DE GB:UK
fail = noise scanlist

[station wlan0]
mac = 02:00:00:00:00:10
signal = -60
rx_rate = 866700 vht 9 80 2
rx_kbytes = 18446744073709551615

[scan wlan0]
ssid = "a\"b\x41"
signal = -256
mode = 1

[backend]
phy = radio0 phy0
unsupported = lookup_phy
)";
  SimWorld w;
  Text error;
  ASSERT_EQ(sim_parse(text, &w, &error), 0) << error.c_str();
  // ASSERT stops the test here, so the indexing below cannot run past an empty list.
  ASSERT_EQ(w.interfaces.size(), 1u);
  const SimInterface &i = w.interfaces[0];
  EXPECT_EQ(i.name, "wlan0");
  EXPECT_STREQ(i.values.ssid, " two  blanks ");
  EXPECT_STREQ(i.values.bssid, "02:AB:CD:00:00:01");
  EXPECT_EQ(i.values.mode, RIZUVU_OPMODE_MESHPOINT);
  // The leading zero does not mean octal: 036 is 36, not 30.
  EXPECT_EQ(i.values.channel, 36);
  EXPECT_EQ(i.values.txpower_offset, -3);
  EXPECT_EQ(i.values.hardware_id.vendor_id, 0x14e4);
  EXPECT_EQ(i.values.hardware_id.subsystem_device_id, 1);
  EXPECT_EQ(i.values.encryption.auth_suites, 4);
  ASSERT_EQ(i.txpowers.size(), 3u);
  EXPECT_EQ(i.txpowers[1].dbm, 17);
  // The milliwatts are derived from the dBm: 10^(17/10) is about 50.1, stored as 50.
  EXPECT_EQ(i.txpowers[1].mw, 50);
  ASSERT_EQ(i.frequencies.size(), 2u);
  EXPECT_EQ(i.frequencies[1].restricted, 1);
  EXPECT_EQ(i.frequencies[1].mhz, 5260u);
  ASSERT_EQ(i.countries.size(), 2u);
  // In GB:UK the part before the colon is packed into iso3166, 'G' in the high byte, and the part
  // after it becomes ccode.
  EXPECT_EQ(i.countries[1].iso3166, ('G' << 8) | 'B');
  EXPECT_STREQ(i.countries[1].ccode, "UK");
  EXPECT_EQ(i.failing, (1u << SIM_NOISE) | (1u << SIM_SCANLIST));
  ASSERT_EQ(i.stations.size(), 1u);
  const station_record &s = i.stations[0];
  EXPECT_EQ(s.mac[5], 0x10);
  EXPECT_EQ(s.signal, -60);
  EXPECT_EQ(s.rx_rate.rate, 866700u);
  EXPECT_EQ(s.rx_rate.flags, RIZUVU_RATE_VHT);
  EXPECT_EQ(s.rx_rate.mcs, 9);
  EXPECT_EQ(s.rx_rate.mhz, 80);
  EXPECT_EQ(s.rx_rate.nss, 2);
  EXPECT_EQ(s.rx_kbytes, UINT64_MAX);
  ASSERT_EQ(i.cells.size(), 1u);
  EXPECT_STREQ(i.cells[0].ssid, "a\"bA");
  // The expected 0 equals the low byte of -256, although a written 0 is refused as out of range in
  // a scan section.
  EXPECT_EQ(i.cells[0].signal, 0);
  EXPECT_EQ(i.cells[0].mode, 1u);
  ASSERT_EQ(w.phys.size(), 1u);
  EXPECT_EQ(w.phys[0].phy, "phy0");
  // Operations in [backend] go into the set of the whole world, whereas the fail line above set
  // bits of wlan0 only.
  EXPECT_EQ(w.unsupported, 1u << SIM_LOOKUP_PHY);
}

TEST(SimParse, ErrorsNameTheLine) {
  const struct {
    const char *text;
    const char *error;
  } cases[] = {
      {"ssid = x\n", "line 1: key before the first section"},
      {"[interface wlan0]\n\nchanel = 1\n", "line 3: unknown key in [interface]: chanel"},
      {"[station wlan9]\n", "line 1: no [interface wlan9] before this section"},
      {"[interface wlan0]\nssid = 123456789012345678901234567890123\n",
       "line 2: longer than 32 bytes"},
      {"[interface wlan0]\nchannel = 6x\n", "line 2: not a number: 6x"},
      {"[interface wlan0]\n[station wlan0]\nsignal = -129\n", "line 3: out of range: -129"},
      {"[interface wlan0]\n[station wlan0]\nmac = 02:00:00:00:00\n",
       "line 3: not a MAC address: 02:00:00:00:00"},
      {"[interface wlan0]\nfail = nosie\n", "line 2: unknown operation: nosie"},
      {"[interface wlan0]\nencryption = 1 2 3\n", "line 2: expected 6 numbers"},
      {"[interface wlan0]\n[scan wlan0]\nsignal = 0\n", "line 3: out of range: 0"},
      {"[radio0]\n", "line 1: expected [interface NAME], [station NAME], [scan NAME] or [backend]"},
      {"[interface wlan0]\nchannel\n", "line 2: expected key = value"},
      {"[interface wlan0]\nbssid =  2:00:00:00:00:001\n", "line 2: not a MAC address: 2:00:00:00:00:001"},
      {"[interface wlan0]\nbssid = 02-00-00-00-00-01\n", "line 2: not a MAC address: 02-00-00-00-00-01"},
      {"[interface wlan0]\nchannel = 0x\n", "line 2: not a number: 0x"},
  };
  for (const auto &c : cases) {
    SimWorld w;
    Text error;
    EXPECT_EQ(sim_parse(c.text, &w, &error), -1) << c.text;
    EXPECT_STREQ(error.c_str(), c.error) << c.text;
    // Holds even for cases whose [interface wlan0] line was valid: a failed parse leaves no
    // partial result.
    EXPECT_TRUE(w.interfaces.empty());
  }
}

TEST(SimParse, RunningOutOfMemoryRefusesTheFile) {
  // Small allocations (the message among them) succeed, the long SSID's
  // does not: the file is refused, not read with a short SSID.
  const Text text = "[interface wlan0]\nssid = \"0123456789012345678901234567890\"\n"
                     "[interface wlan1]\n";
  // The text was built before the hook is set, so it is complete and only allocations made during
  // the parse can be refused.
  plain_refuse_allocation = [](size_t n) { return n >= 64; };
  SimWorld w;
  Text error;
  int rc = sim_parse(text, &w, &error);
  plain_refuse_allocation = nullptr;
  EXPECT_EQ(rc, -1);
  EXPECT_STREQ(error.c_str(), "out of memory");
  EXPECT_TRUE(w.interfaces.empty());
  // and a text that itself came out short is no file to read
  Text cut;
  // With every allocation refused the copy comes out short; clearing the hook before parsing shows
  // that the error stems from the text itself.
  plain_refuse_allocation = [](size_t) { return true; };
  cut = text;
  plain_refuse_allocation = nullptr;
  EXPECT_EQ(sim_parse(cut, &w, &error), -1);
  EXPECT_STREQ(error.c_str(), "out of memory");
  // The same world and error objects are reused after failures, and the full text now parses.
  ASSERT_EQ(sim_parse(text, &w, &error), 0) << error.c_str();
  EXPECT_EQ(strlen(w.interfaces[0].values.ssid), 31u);
}

}  // namespace
