/*
 * Checks the nl80211 decoders without a kernel: the tests build generic netlink messages in memory
 * with libnl, hand them to the parse functions and compare the filled structs field by field.
 * Helper functions write the nested or binary parts, such as channels, bit rates, BSS attributes
 * and 802.11 information elements. Several tests reuse an output struct for a second message, so
 * they also depend on the parser resetting old values. The wiphy tests do the opposite: they zero
 * the struct once and let several messages add to it. No socket is opened, so the request loop is
 * not exercised here.
 */
#include "nl80211_parse.h"

#include <gtest/gtest.h>
#include <linux/nl80211.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A generic netlink message as nl80211 would send it.
class Message {
 public:
  // The message has no user header (header length 0), so attributes begin directly after the
  // generic netlink header. Port, sequence number and flags stay 0 because the message is parsed
  // in place and not sent.
  explicit Message(uint8_t cmd) : msg_(nlmsg_alloc()) {
    genlmsg_put(msg_, 0, 0, 0x1c, 0, 0, cmd, 0);
  }
  ~Message() { nlmsg_free(msg_); }
  // The destructor frees msg_, so a copy would free the same message twice.
  Message(const Message &) = delete;
  Message &operator=(const Message &) = delete;
  nl_msg *get() { return msg_; }
  // Lets a Message be passed straight to the nla_put functions and the parsers, which take nl_msg
  // pointers. The pointer is valid only as long as the Message lives.
  operator nl_msg *() { return msg_; }

 private:
  nl_msg *msg_;
};

const uint8_t kMac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

TEST(Nl80211Parse, ChannelsAndModes) {
  // Most cases follow a 5 MHz raster: (2437 - 2407) / 5 = 6, (5180 - 5000) / 5 = 36, (6415 - 5950)
  // / 5 = 93. The exceptions are listed on purpose: 2484 is channel 14 and 5935 is channel 2,
  // though neither fits its band's formula. 58320 uses the 2160 MHz raster of the 60 GHz band, and
  // 1000 lies in no band.
  const struct {
    int mhz, channel;
  } cases[] = {{2412, 1}, {2437, 6}, {2472, 13}, {2484, 14}, {5180, 36}, {5825, 165},
               {5955, 1}, {6415, 93}, {5935, 2}, {58320, 1}, {1000, 0}};
  for (const auto &c : cases) EXPECT_EQ(nl80211_channel_of(c.mhz), c.channel) << c.mhz;
  // A station's mode: the highest its rates or capabilities show, else the
  // legacy mode of its band.
  const struct {
    uint8_t modes;
    int mhz;
    uint8_t mode;
  } stations[] = {{0, 2412, RIZUVU_HWMODE_G},
                  {0, 5180, RIZUVU_HWMODE_A},
                  {0, 5955, RIZUVU_HWMODE_A},
                  {0, 60480, RIZUVU_HWMODE_AD},
                  {0, 0, 0},
                  {RIZUVU_HWMODE_B, 2437, RIZUVU_HWMODE_B},
                  {RIZUVU_HWMODE_B | RIZUVU_HWMODE_N, 2437, RIZUVU_HWMODE_N},
                  {RIZUVU_HWMODE_N | RIZUVU_HWMODE_AC, 5180, RIZUVU_HWMODE_AC},
                  {RIZUVU_HWMODE_N | RIZUVU_HWMODE_AX, 2412, RIZUVU_HWMODE_AX},
                  {RIZUVU_HWMODE_AC | RIZUVU_HWMODE_AX, 0, RIZUVU_HWMODE_AX}};
  // With no mode bits the frequency alone decides, and with neither the result is 0. The last case
  // has frequency 0 but still gives ax, so mode bits must be enough without a known band.
  for (const auto &c : stations)
    EXPECT_EQ(nl80211_station_hwmode(c.modes, c.mhz), c.mode) << int{c.modes} << " " << c.mhz;

  EXPECT_EQ(nl80211_opmode_of(NL80211_IFTYPE_AP), RIZUVU_OPMODE_MASTER);
  EXPECT_EQ(nl80211_opmode_of(NL80211_IFTYPE_STATION), RIZUVU_OPMODE_CLIENT);
  EXPECT_EQ(nl80211_opmode_of(NL80211_IFTYPE_MESH_POINT), RIZUVU_OPMODE_MESHPOINT);
  EXPECT_EQ(nl80211_opmode_of(NL80211_IFTYPE_NAN), RIZUVU_OPMODE_UNKNOWN);
}

TEST(Nl80211Parse, Interface) {
  Message m(NL80211_CMD_NEW_INTERFACE);
  nla_put_u32(m, NL80211_ATTR_IFINDEX, 7);
  nla_put_u32(m, NL80211_ATTR_WIPHY, 1);
  nla_put_u32(m, NL80211_ATTR_IFTYPE, NL80211_IFTYPE_AP);
  nla_put(m, NL80211_ATTR_MAC, 6, kMac);
  // The attribute carries 7 bytes without a terminating NUL, so the string comparison below holds
  // only if the parser adds one.
  nla_put(m, NL80211_ATTR_SSID, 7, "OpenWrt");
  nla_put_u32(m, NL80211_ATTR_WIPHY_FREQ, 2437);
  nla_put_u32(m, NL80211_ATTR_WIPHY_TX_POWER_LEVEL, 2000);
  Nl80211Interface i;
  ASSERT_EQ(nl80211_parse_interface(m, &i), 0);
  EXPECT_EQ(i.wiphy, 1);
  EXPECT_EQ(i.iftype, NL80211_IFTYPE_AP);
  EXPECT_TRUE(i.has_mac);
  EXPECT_EQ(std::memcmp(i.mac, kMac, 6), 0);
  EXPECT_STREQ(i.ssid, "OpenWrt");
  EXPECT_EQ(i.frequency, 2437);
  EXPECT_TRUE(i.has_txpower);
  EXPECT_EQ(i.txpower_mbm, 2000);

  // An SSID attribute longer than 32 bytes is cut, never overrun.
  Message big(NL80211_CMD_NEW_INTERFACE);
  std::string ssid(40, 's');
  nla_put(big, NL80211_ATTR_SSID, static_cast<int>(ssid.size()), ssid.data());
  ASSERT_EQ(nl80211_parse_interface(big, &i), 0);
  EXPECT_EQ(std::strlen(i.ssid), 32u);
  // i still holds wiphy 1 and a transmit power from the first message. These checks therefore fail
  // if the parser leaves fields alone when their attributes are absent.
  EXPECT_EQ(i.wiphy, -1);
  EXPECT_FALSE(i.has_txpower);
}

// Writes one channel as a nested attribute whose type is its index in the list. A max_mbm or flag
// of 0 leaves that attribute out, which is how a channel without a power limit or restriction is
// made. The nest is closed last so that its length covers the attributes inside.
void put_channel(nl_msg *m, int index, uint32_t mhz, uint32_t max_mbm, int flag) {
  nlattr *f = nla_nest_start(m, index);
  nla_put_u32(m, NL80211_FREQUENCY_ATTR_FREQ, mhz);
  if (max_mbm != 0) nla_put_u32(m, NL80211_FREQUENCY_ATTR_MAX_TX_POWER, max_mbm);
  if (flag != 0) nla_put_flag(m, flag);
  nla_nest_end(m, f);
}

TEST(Nl80211Parse, WiphyOverSplitDump) {
  Nl80211Wiphy w;
  // The parser adds to the struct instead of clearing it, so name, mode bits and channel_count
  // must start at zero, and the struct must not be cleared again between the three messages.
  std::memset(&w, 0, sizeof w);

  Message first(NL80211_CMD_NEW_WIPHY);
  nla_put_u32(first, NL80211_ATTR_WIPHY, 0);
  nla_put_string(first, NL80211_ATTR_WIPHY_NAME, "phy0");
  ASSERT_EQ(nl80211_parse_wiphy(first, &w), 0);

  Message bands(NL80211_CMD_NEW_WIPHY);
  nlattr *all = nla_nest_start(bands, NL80211_ATTR_WIPHY_BANDS);
  nlattr *b2 = nla_nest_start(bands, NL80211_BAND_2GHZ);
  // This is the 802.11 HT capability bit for 40 MHz width. The 5 GHz band below has it unset, so
  // the HT bits expected at the end are a union over both bands.
  nla_put_u16(bands, NL80211_BAND_ATTR_HT_CAPA, 0x0002);
  nlattr *f2 = nla_nest_start(bands, NL80211_BAND_ATTR_FREQS);
  put_channel(bands, 0, 2412, 2000, 0);
  put_channel(bands, 1, 2472, 2000, NL80211_FREQUENCY_ATTR_NO_IR);
  put_channel(bands, 2, 2484, 0, NL80211_FREQUENCY_ATTR_DISABLED);
  nla_nest_end(bands, f2);
  nla_nest_end(bands, b2);
  nlattr *b5 = nla_nest_start(bands, NL80211_BAND_5GHZ);
  nla_put_u16(bands, NL80211_BAND_ATTR_HT_CAPA, 0x0000);
  nla_put_u32(bands, NL80211_BAND_ATTR_VHT_CAPA, 1 << 2);  // 160 MHz
  nlattr *f5 = nla_nest_start(bands, NL80211_BAND_ATTR_FREQS);
  // The index starts again at 0 in the second band, but the parsed list runs on: after the three
  // 2.4 GHz channels this one lands in channels[3].
  put_channel(bands, 0, 5260, 2300, NL80211_FREQUENCY_ATTR_RADAR);
  nla_nest_end(bands, f5);
  nlattr *ift = nla_nest_start(bands, NL80211_BAND_ATTR_IFTYPE_DATA);
  nlattr *d = nla_nest_start(bands, 1);
  // Only the first byte is set and the other ten are zero. It stands for 40 and 80 MHz on 5 GHz,
  // so the expected set has HE20, HE40 and HE80 but no 160 MHz HE mode.
  const uint8_t he_phy[11] = {0x04};
  nla_put(bands, NL80211_BAND_IFTYPE_ATTR_HE_CAP_PHY, sizeof he_phy, he_phy);
  nla_nest_end(bands, d);
  nla_nest_end(bands, ift);
  nla_nest_end(bands, b5);
  nla_nest_end(bands, all);
  ASSERT_EQ(nl80211_parse_wiphy(bands, &w), 0);

  Message combos(NL80211_CMD_NEW_WIPHY);
  nlattr *cs = nla_nest_start(combos, NL80211_ATTR_INTERFACE_COMBINATIONS);
  nlattr *c = nla_nest_start(combos, 1);
  nlattr *limits = nla_nest_start(combos, NL80211_IFACE_COMB_LIMITS);
  nlattr *limit = nla_nest_start(combos, 1);
  nla_put_u32(combos, NL80211_IFACE_LIMIT_MAX, 8);
  nlattr *types = nla_nest_start(combos, NL80211_IFACE_LIMIT_TYPES);
  // In this nest the attribute type itself is the interface type, and the flag carries no value.
  // Together with the maximum of 8 above, it says that up to eight AP interfaces may run at once,
  // which makes multiple_ap true.
  nla_put_flag(combos, NL80211_IFTYPE_AP);
  nla_nest_end(combos, types);
  nla_nest_end(combos, limit);
  nla_nest_end(combos, limits);
  nla_nest_end(combos, c);
  nla_nest_end(combos, cs);
  ASSERT_EQ(nl80211_parse_wiphy(combos, &w), 0);

  EXPECT_STREQ(w.name, "phy0");
  // The legacy bits come from the bands: b and g from 2.4 GHz, a from 5 GHz. The n, ac and ax bits
  // come from the HT, VHT and HE attributes. Checking after the third message also shows that
  // later messages keep what earlier ones added.
  EXPECT_EQ(w.hwmodes, RIZUVU_HWMODE_A | RIZUVU_HWMODE_B | RIZUVU_HWMODE_G | RIZUVU_HWMODE_N |
                           RIZUVU_HWMODE_AC | RIZUVU_HWMODE_AX);
  int expected_ht = (1 << RIZUVU_HTMODE_HT20) | (1 << RIZUVU_HTMODE_HT40) |
                    (1 << RIZUVU_HTMODE_NOHT) | (1 << RIZUVU_HTMODE_VHT20) |
                    (1 << RIZUVU_HTMODE_VHT40) | (1 << RIZUVU_HTMODE_VHT80) |
                    (1 << RIZUVU_HTMODE_VHT160) | (1 << RIZUVU_HTMODE_HE20) |
                    (1 << RIZUVU_HTMODE_HE40) | (1 << RIZUVU_HTMODE_HE80);
  EXPECT_EQ(w.htmodes, expected_ht);
  EXPECT_TRUE(w.multiple_ap);
  ASSERT_EQ(w.channel_count, 4);
  EXPECT_EQ(w.channels[0].mhz, 2412);
  EXPECT_EQ(w.channels[0].max_power_mbm, 2000);
  EXPECT_FALSE(w.channels[0].restricted);
  EXPECT_TRUE(w.channels[1].restricted);
  EXPECT_TRUE(w.channels[2].disabled);
  EXPECT_TRUE(w.channels[3].restricted);
}

TEST(Nl80211Parse, EveryChannelOfAPhyWithFourBands) {
  // mac80211_hwsim's bands, one message each as in a split dump.
  const struct {
    int band, count, first, step;
  } bands[] = {{NL80211_BAND_2GHZ, 14, 2412, 5},
               {NL80211_BAND_5GHZ, 28, 5180, 20},
               {NL80211_BAND_6GHZ, 59, 5955, 20},
               {NL80211_BAND_S1GHZ, 51, 902, 0}};
  Nl80211Wiphy w;
  std::memset(&w, 0, sizeof w);
  for (const auto &b : bands) {
    Message m(NL80211_CMD_NEW_WIPHY);
    nlattr *all = nla_nest_start(m, NL80211_ATTR_WIPHY_BANDS);
    nlattr *band = nla_nest_start(m, b.band);
    nlattr *freqs = nla_nest_start(m, NL80211_BAND_ATTR_FREQS);
    // A step of 0 selects the S1G spacing of half a MHz, rounded to whole MHz: i = 0 gives 902, i
    // = 1 and i = 2 both give 903, and i = 50 gives 902 + 25 = 927. Neighbours thus share a
    // frequency, and the parser must keep both instead of merging them.
    for (int i = 0; i < b.count; i++)
      put_channel(m, i, static_cast<uint32_t>(b.step ? b.first + i * b.step : 902 + (i + 1) / 2),
                  3000, 0);
    nla_nest_end(m, freqs);
    nla_nest_end(m, band);
    nla_nest_end(m, all);
    ASSERT_EQ(nl80211_parse_wiphy(m, &w), 0);
  }
  // 14 + 28 + 59 + 51 = 152. The S1G channels start at index 101, so index 151 is the last of
  // them.
  ASSERT_EQ(w.channel_count, 152);
  EXPECT_EQ(w.channels[151].mhz, 927);
  // No band carries HT, VHT or HE attributes, so only legacy bits appear, and the S1G band adds
  // none.
  EXPECT_EQ(w.hwmodes, RIZUVU_HWMODE_A | RIZUVU_HWMODE_B | RIZUVU_HWMODE_G);
}

// Writes a nested bit rate, with rate100k in units of 100 kbit/s. An attribute number of 0 for
// MCS, NSS or width leaves that attribute out.
void put_rate(nl_msg *m, int attr, uint32_t rate100k, int mcs_attr, int mcs, int nss_attr,
              int nss, int width_flag) {
  nlattr *r = nla_nest_start(m, attr);
  nla_put_u32(m, NL80211_RATE_INFO_BITRATE32, rate100k);
  if (mcs_attr != 0) nla_put_u8(m, mcs_attr, static_cast<uint8_t>(mcs));
  if (nss_attr != 0) nla_put_u8(m, nss_attr, static_cast<uint8_t>(nss));
  if (width_flag != 0) nla_put_flag(m, width_flag);
  nla_nest_end(m, r);
}

TEST(Nl80211Parse, Station) {
  Message m(NL80211_CMD_NEW_STATION);
  nla_put(m, NL80211_ATTR_MAC, 6, kMac);
  nlattr *si = nla_nest_start(m, NL80211_ATTR_STA_INFO);
  nla_put_u32(m, NL80211_STA_INFO_INACTIVE_TIME, 120);
  nla_put_u32(m, NL80211_STA_INFO_CONNECTED_TIME, 3600);
  // 10 TiB, chosen because even the count in KiB, 10 * 2^30, does not fit in 32 bits. The sent
  // bytes on the next line come only as the 32-bit counter, so both forms must be understood.
  nla_put_u64(m, NL80211_STA_INFO_RX_BYTES64, 10ull * 1024 * 1024 * 1024 * 1024);
  nla_put_u32(m, NL80211_STA_INFO_TX_BYTES, 4096);
  nla_put_u32(m, NL80211_STA_INFO_RX_PACKETS, 1000);
  nla_put_u32(m, NL80211_STA_INFO_TX_PACKETS, 900);
  nla_put_u32(m, NL80211_STA_INFO_TX_RETRIES, 5);
  nla_put_u32(m, NL80211_STA_INFO_TX_FAILED, 1);
  // The signal travels as an unsigned byte, 196 for -60, and has to be read back as signed.
  nla_put_u8(m, NL80211_STA_INFO_SIGNAL, static_cast<uint8_t>(-60));
  put_rate(m, NL80211_STA_INFO_TX_BITRATE, 8667, NL80211_RATE_INFO_VHT_MCS, 9,
           NL80211_RATE_INFO_VHT_NSS, 2, NL80211_RATE_INFO_80_MHZ_WIDTH);
  put_rate(m, NL80211_STA_INFO_RX_BITRATE, 1500, NL80211_RATE_INFO_MCS, 7, 0, 0,
           NL80211_RATE_INFO_40_MHZ_WIDTH);
  nla_nest_end(m, si);
  station_record s;
  ASSERT_EQ(nl80211_parse_station(m, &s), 0);
  EXPECT_EQ(std::memcmp(s.mac, kMac, 6), 0);
  EXPECT_EQ(s.inactive_ms, 120u);
  EXPECT_EQ(s.connected_s, 3600u);
  EXPECT_EQ(s.rx_kbytes, 10ull * 1024 * 1024 * 1024);
  EXPECT_EQ(s.tx_kbytes, 4u);
  EXPECT_EQ(s.rx_packets, 1000u);
  EXPECT_EQ(s.tx_packets, 900u);
  EXPECT_EQ(s.tx_retries, 5u);
  EXPECT_EQ(s.tx_failed, 1u);
  EXPECT_EQ(s.signal, -60);
  // 8667 units of 100 kbit/s are 866700 kbit/s.
  EXPECT_EQ(s.tx_rate.rate, 866700u);
  EXPECT_EQ(s.tx_rate.flags, RIZUVU_RATE_VHT);
  EXPECT_EQ(s.tx_rate.mcs, 9);
  EXPECT_EQ(s.tx_rate.nss, 2);
  EXPECT_EQ(s.tx_rate.mhz, 80);
  EXPECT_EQ(s.rx_rate.rate, 150000u);
  EXPECT_EQ(s.rx_rate.flags, RIZUVU_RATE_HT | RIZUVU_RATE_40MHZ);
  EXPECT_EQ(s.rx_rate.mcs, 7);
  EXPECT_EQ(s.rx_rate.mhz, 40);
  // The receive rate is HT and the transmit rate VHT, so both bits are kept here. Reducing them to
  // one mode is the separate step done by nl80211_station_hwmode.
  EXPECT_EQ(s.hwmodes, RIZUVU_HWMODE_N | RIZUVU_HWMODE_AC);

  // Station information alone is not enough: without a MAC address the message is rejected.
  Message no_mac(NL80211_CMD_NEW_STATION);
  nlattr *e = nla_nest_start(no_mac, NL80211_ATTR_STA_INFO);
  nla_nest_end(no_mac, e);
  EXPECT_EQ(nl80211_parse_station(no_mac, &s), -1);
}

// Builds an information element: one byte of id, one byte of length, then the body. The body must
// not exceed 255 bytes, or the length byte wraps.
std::string element(uint8_t id, const std::string &body) {
  return std::string(1, static_cast<char>(id)) + std::string(1, static_cast<char>(body.size())) +
         body;
}

// Builds the string byte by byte because the data contains zeros, at which a string made from a
// plain literal would end.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// WPS attributes have a two-byte type and a two-byte length, high byte first. The high length byte
// is fixed at 0, so value must stay within 255 bytes.
std::string wps_attr(int type, const std::string &value) {
  return bytes({type >> 8, type & 0xff, 0, static_cast<int>(value.size())}) + value;
}

// mbm is signed but stored as its 32-bit pattern, as netlink has no signed put here. A negative
// status leaves the status attribute out, as for a cell the interface has no relation to.
void put_bss(nl_msg *m, uint16_t capa, int32_t mbm, uint32_t mhz, const std::string &ies,
             int status) {
  nla_put_u32(m, NL80211_ATTR_IFINDEX, 7);
  nlattr *b = nla_nest_start(m, NL80211_ATTR_BSS);
  nla_put(m, NL80211_BSS_BSSID, 6, kMac);
  nla_put_u32(m, NL80211_BSS_FREQUENCY, mhz);
  nla_put_u16(m, NL80211_BSS_CAPABILITY, capa);
  nla_put_u32(m, NL80211_BSS_SIGNAL_MBM, static_cast<uint32_t>(mbm));
  nla_put(m, NL80211_BSS_INFORMATION_ELEMENTS, static_cast<int>(ies.size()), ies.data());
  if (status >= 0) nla_put_u32(m, NL80211_BSS_STATUS, static_cast<uint32_t>(status));
  nla_nest_end(m, b);
}

TEST(Nl80211Parse, BssWithRsnAndWps) {
  // Version 1, group cipher CCMP, one pairwise cipher (CCMP), two key managements (2 is PSK, 8 is
  // SAE), then the capabilities. Unlike in WPS, the counts have the low byte first.
  std::string rsn = bytes({1, 0, 0x00, 0x0f, 0xac, 4, 1, 0, 0x00, 0x0f, 0xac, 4, 2, 0,
                           0x00, 0x0f, 0xac, 2, 0x00, 0x0f, 0xac, 8, 0, 0});
  std::string wps = bytes({0x00, 0x50, 0xf2, 4}) + wps_attr(0x1044, bytes({2})) +
                    wps_attr(0x1023, "Box") + wps_attr(0x1011, std::string(40, 'd'));
  std::string ies = element(0, "Neighbour") + element(48, rsn) + element(221, wps);
  Message m(NL80211_CMD_NEW_SCAN_RESULTS);
  put_bss(m, 0x0011, -5600, 2462, ies, NL80211_BSS_STATUS_ASSOCIATED);
  scan_record r;
  bool associated = false;
  ASSERT_EQ(nl80211_parse_bss(m, &r, &associated), 0);
  EXPECT_TRUE(associated);
  EXPECT_EQ(std::memcmp(r.bssid, kMac, 6), 0);
  EXPECT_STREQ(r.ssid, "Neighbour");
  EXPECT_EQ(r.mode, static_cast<uint32_t>(RIZUVU_OPMODE_MASTER));
  EXPECT_EQ(r.channel, 11);
  // -5600 mBm is -56 dBm. The signal is stored with 256 added, -56 + 256 = 200, and the quality is
  // -56 + 110 = 54 out of 70.
  EXPECT_EQ(r.signal, 200);
  EXPECT_EQ(r.quality, 54);
  EXPECT_EQ(r.quality_max, 70);
  EXPECT_EQ(r.crypto.enabled, 1);
  EXPECT_EQ(r.crypto.wpa_version, 2);
  EXPECT_EQ(r.crypto.group_ciphers, RIZUVU_CIPHER_CCMP);
  EXPECT_EQ(r.crypto.pair_ciphers, RIZUVU_CIPHER_CCMP);
  EXPECT_EQ(r.crypto.auth_suites, RIZUVU_KMGMT_PSK | RIZUVU_KMGMT_SAE);
  EXPECT_EQ(r.wps_state, 2);
  EXPECT_EQ(std::string(r.wps_model_name), "Box");
  // The 40-byte name is cut to 32 and fills the field completely, leaving no terminator. It must
  // be read with its size, as here, and not as a C string, unlike the shorter model name above.
  EXPECT_EQ(std::string(r.wps_device_name, sizeof r.wps_device_name), std::string(32, 'd'));
}

TEST(Nl80211Parse, BssWithWpaWepAndBrokenElements) {
  std::string wpa = bytes({0x00, 0x50, 0xf2, 1, 1, 0, 0x00, 0x50, 0xf2, 2, 1, 0, 0x00, 0x50,
                           0xf2, 2, 1, 0, 0x00, 0x50, 0xf2, 2});
  Message m(NL80211_CMD_NEW_SCAN_RESULTS);
  put_bss(m, 0x0011, -7000, 5180, element(221, wpa), -1);
  scan_record r;
  // Starts as true so that the check below proves the parser writes false when the status is
  // absent.
  bool associated = true;
  ASSERT_EQ(nl80211_parse_bss(m, &r, &associated), 0);
  EXPECT_FALSE(associated);
  EXPECT_EQ(r.channel, 36);
  EXPECT_EQ(r.crypto.wpa_version, 1);
  EXPECT_EQ(r.crypto.group_ciphers, RIZUVU_CIPHER_TKIP);
  EXPECT_EQ(r.crypto.auth_suites, RIZUVU_KMGMT_PSK);

  // Privacy without a WPA element is WEP; an element whose length runs past
  // the end is not read.
  Message wep(NL80211_CMD_NEW_SCAN_RESULTS);
  // The second element claims 200 bytes but only two follow, so it must be dropped while the SSID
  // before it is kept. -40000 mBm is -400 dBm, far below the range, which leads to the clamp
  // checked below.
  put_bss(wep, 0x0012, -40000, 2412, element(0, "ibss") + bytes({48, 200, 1, 0}), -1);
  ASSERT_EQ(nl80211_parse_bss(wep, &r, &associated), 0);
  EXPECT_STREQ(r.ssid, "ibss");
  EXPECT_EQ(r.mode, static_cast<uint32_t>(RIZUVU_OPMODE_ADHOC));
  EXPECT_EQ(r.signal, 0);  // clamped to -256 dBm
  EXPECT_EQ(r.crypto.enabled, 1);
  // r still holds version 1 from the WPA cell, so this also needs the record to be reset between
  // messages.
  EXPECT_EQ(r.crypto.wpa_version, 0);
  // The privacy bit tells neither the authentication algorithm nor the key length, so both choices
  // of each are reported.
  EXPECT_EQ(r.crypto.auth_algs, RIZUVU_AUTH_OPEN | RIZUVU_AUTH_SHARED);
  EXPECT_EQ(r.crypto.pair_ciphers, RIZUVU_CIPHER_WEP40 | RIZUVU_CIPHER_WEP104);
}

TEST(Nl80211Parse, MeshCellNamedByItsMeshId) {
  // A mesh beacon has a wildcard (empty) SSID and the name in the Mesh ID
  // element, before or after it; a non-empty SSID comes first.
  const struct {
    std::string ies;
    const char *name;
  } cases[] = {
      {element(0, "") + element(114, "backhaul"), "backhaul"},
      {element(114, "backhaul") + element(0, ""), "backhaul"},
      {element(0, "named") + element(114, "backhaul"), "named"},
      {element(0, "") + element(114, std::string(40, 'm')), "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"},
  };
  for (const auto &c : cases) {
    // nl80211_parse_ies is called directly here, so the record is zeroed first. An SSID left from
    // another case could otherwise pass as the cell's own name.
    scan_record r{};
    nl80211_parse_ies(reinterpret_cast<const uint8_t *>(c.ies.data()), c.ies.size(), &r);
    EXPECT_STREQ(r.ssid, c.name);
    EXPECT_EQ(r.mode, static_cast<uint32_t>(RIZUVU_OPMODE_MESHPOINT));
  }
}

TEST(Nl80211Parse, SurveyAndRegulatoryDomain) {
  Message s(NL80211_CMD_NEW_SURVEY_RESULTS);
  nlattr *si = nla_nest_start(s, NL80211_ATTR_SURVEY_INFO);
  nla_put_u32(s, NL80211_SURVEY_INFO_FREQUENCY, 2437);
  nla_put_flag(s, NL80211_SURVEY_INFO_IN_USE);
  nla_put_u8(s, NL80211_SURVEY_INFO_NOISE, static_cast<uint8_t>(-95));
  nla_nest_end(s, si);
  Nl80211Survey survey;
  ASSERT_EQ(nl80211_parse_survey(s, &survey), 0);
  EXPECT_EQ(survey.frequency, 2437);
  EXPECT_TRUE(survey.in_use);
  EXPECT_EQ(survey.noise, -95);

  // The channel's noise: the entry in use, else the entry of the
  // interface's frequency; entries without noise count for nothing.
  const struct {
    const char *what;
    std::vector<Nl80211Survey> entries;
    int noise;
  } picks[] = {
      {"in use", {{2412, false, -90}, {2437, true, -95}, {2462, false, -91}}, -95},
      {"in use before frequency", {{2437, false, -92}, {2412, true, -96}}, -96},
      {"none in use", {{2412, false, -90}, {2437, false, -92}, {2462, false, -91}}, -92},
      {"in use without noise", {{2437, true, 0}, {2437, false, -93}}, -93},
      {"neither", {{2412, false, -90}, {2462, false, -91}}, 0},
      {"empty", {}, 0},
  };
  for (const auto &p : picks) {
    // Each case starts with a fresh accumulator. The interface's frequency has to be in place
    // before entries are added, since they are compared with it.
    Nl80211Noise noise{2437, 0, 0};
    // In the case "in use without noise" the first entry has noise 0 and must not count, so in_use
    // stays 0 and the second entry's -93 is the answer through on_frequency.
    for (const Nl80211Survey &e : p.entries) nl80211_add_survey(&noise, e);
    EXPECT_EQ(nl80211_noise_of(noise), p.noise) << p.what;
  }

  Message r(NL80211_CMD_GET_REG);
  nla_put_string(r, NL80211_ATTR_REG_ALPHA2, "DE");
  // The placeholder differs from the expected letters, so the comparison shows that the parser
  // wrote the buffer.
  char country[RIZUVU_COUNTRY_SIZE] = "xx";
  ASSERT_EQ(nl80211_parse_regdom(r, country), 0);
  EXPECT_STREQ(country, "DE");
  Message none(NL80211_CMD_GET_REG);
  EXPECT_EQ(nl80211_parse_regdom(none, country), -1);
}

}  // namespace
