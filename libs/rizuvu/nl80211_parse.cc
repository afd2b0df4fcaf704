// Decoding of nl80211 answers.
#include "nl80211_parse.h"

#include <linux/nl80211.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <algorithm>
#include <cstring>

#include "suites.h"

namespace {

using Attrs = nlattr *[NL80211_ATTR_MAX + 1];

// Sorts the message's top-level attributes into tb by type. An absent attribute leaves a null
// slot, which is what the callers test for.
int parse_top(nl_msg *msg, Attrs tb) {
  return genlmsg_parse(nlmsg_hdr(msg), 0, tb, NL80211_ATTR_MAX, nullptr) < 0 ? -1 : 0;
}

// N comes from the caller's array, so the highest attribute type accepted is its last index. A
// null nest counts as a failure, which lets callers pass an optional attribute without testing it
// first.
template <size_t N>
bool parse_nested(nlattr *(&tb)[N], nlattr *nest) {
  return nest != nullptr && nla_parse_nested(tb, N - 1, nest, nullptr) == 0;
}

// The source needs no terminator. At most size - 1 bytes are copied and the rest is zeroed, so dst
// ends in NUL and keeps nothing of an older text. size must be at least 1.
void copy_text(char *dst, size_t size, const void *src, size_t len) {
  len = std::min(len, size - 1);
  std::memcpy(dst, src, len);
  std::memset(dst + len, 0, size - len);
}

// An absent or short attribute leaves dst as it was; the callers have cleared their records
// before.
void copy_mac(uint8_t dst[6], nlattr *a) {
  if (a != nullptr && nla_len(a) >= 6) std::memcpy(dst, nla_data(a), 6);
}

// Bit rate details from NL80211_RATE_INFO_* attributes.
void parse_rate(nlattr *nest, rate_record *rate) {
  nlattr *tb[NL80211_RATE_INFO_MAX + 1];
  *rate = rate_record{};
  // Without rate details the record stays cleared, with mhz 0 rather than the default width of 20.
  if (!parse_nested(tb, nest)) return;
  // The kernel counts in units of 100 kbit/s and the record in kbit/s: 8667 becomes 866700. The
  // 32-bit attribute comes first because fast rates do not fit the 16-bit one.
  if (tb[NL80211_RATE_INFO_BITRATE32]) rate->rate = nla_get_u32(tb[NL80211_RATE_INFO_BITRATE32]) * 100;
  else if (tb[NL80211_RATE_INFO_BITRATE]) rate->rate = nla_get_u16(tb[NL80211_RATE_INFO_BITRATE]) * 100u;
  // One kind of MCS is taken, in the order HT, VHT, HE. An HT index already implies the number of
  // streams, so nss stays 0 there; legacy rates set neither mcs nor flags.
  if (tb[NL80211_RATE_INFO_MCS]) {
    rate->mcs = static_cast<int8_t>(nla_get_u8(tb[NL80211_RATE_INFO_MCS]));
    rate->flags |= RIZUVU_RATE_HT;
  } else if (tb[NL80211_RATE_INFO_VHT_MCS]) {
    rate->mcs = static_cast<int8_t>(nla_get_u8(tb[NL80211_RATE_INFO_VHT_MCS]));
    rate->flags |= RIZUVU_RATE_VHT;
    if (tb[NL80211_RATE_INFO_VHT_NSS]) rate->nss = nla_get_u8(tb[NL80211_RATE_INFO_VHT_NSS]);
  } else if (tb[NL80211_RATE_INFO_HE_MCS]) {
    rate->mcs = static_cast<int8_t>(nla_get_u8(tb[NL80211_RATE_INFO_HE_MCS]));
    rate->flags |= RIZUVU_RATE_HE;
    if (tb[NL80211_RATE_INFO_HE_NSS]) rate->nss = nla_get_u8(tb[NL80211_RATE_INFO_HE_NSS]);
  }
  if (tb[NL80211_RATE_INFO_SHORT_GI]) rate->flags |= RIZUVU_RATE_SHORT_GI;
  // The width attributes are flags, and 20 MHz holds when none of them is present. Of several, the
  // last test that matches wins.
  rate->mhz = 20;
  if (tb[NL80211_RATE_INFO_5_MHZ_WIDTH]) rate->mhz = 5;
  if (tb[NL80211_RATE_INFO_10_MHZ_WIDTH]) rate->mhz = 10;
  if (tb[NL80211_RATE_INFO_40_MHZ_WIDTH]) {
    rate->mhz = 40;
    rate->flags |= RIZUVU_RATE_40MHZ;
  }
  if (tb[NL80211_RATE_INFO_80_MHZ_WIDTH]) rate->mhz = 80;
  // Two separate 80 MHz halves are reported as 160, the same as one contiguous channel.
  if (tb[NL80211_RATE_INFO_80P80_MHZ_WIDTH] || tb[NL80211_RATE_INFO_160_MHZ_WIDTH]) rate->mhz = 160;
}

// Gives a single bit for the rate's generation. A legacy rate gives 0, because the rate alone does
// not tell a, b and g apart; nl80211_station_hwmode settles that from the frequency.
uint8_t hwmodes_of_rate(const rate_record &rate) {
  if (rate.flags & RIZUVU_RATE_HE) return RIZUVU_HWMODE_AX;
  if (rate.flags & RIZUVU_RATE_VHT) return RIZUVU_HWMODE_AC;
  if (rate.flags & RIZUVU_RATE_HT) return RIZUVU_HWMODE_N;
  return 0;
}

// Appends to the channels already in out, so the lists of several bands, and of several messages
// of one dump, add up. Channels beyond kMaxChannels are dropped.
void add_channels(nlattr *freqs, Nl80211Wiphy *out) {
  nlattr *f;
  int rem;
  nla_for_each_nested(f, freqs, rem) {
    nlattr *tb[NL80211_FREQUENCY_ATTR_MAX + 1];
    if (!parse_nested(tb, f) || !tb[NL80211_FREQUENCY_ATTR_FREQ]) continue;
    if (out->channel_count >= Nl80211Wiphy::kMaxChannels) return;
    Nl80211Channel &c = out->channels[out->channel_count++];
    c.mhz = static_cast<int>(nla_get_u32(tb[NL80211_FREQUENCY_ATTR_FREQ]));
    // Disabled channels are kept in the list with their mark; leaving them out is up to the
    // reader, as nl_freqlist does.
    c.disabled = tb[NL80211_FREQUENCY_ATTR_DISABLED] != nullptr;
    // Restricted means that an access point may not simply start sending here: either initiating
    // radiation is forbidden or radar has to be looked for first.
    c.restricted = tb[NL80211_FREQUENCY_ATTR_NO_IR] != nullptr ||
                   tb[NL80211_FREQUENCY_ATTR_RADAR] != nullptr;
    // In mBm, hundredths of a dBm: 2000 is 20 dBm. 0 stands for not told.
    c.max_power_mbm = tb[NL80211_FREQUENCY_ATTR_MAX_TX_POWER]
                          ? static_cast<int>(nla_get_u32(tb[NL80211_FREQUENCY_ATTR_MAX_TX_POWER]))
                          : 0;
  }
}

// HE capabilities of a band: bits of the first PHY capability byte.
void add_he(nlattr *iftype_data, int band, Nl80211Wiphy *out) {
  nlattr *d;
  int rem;
  // There is one entry per group of interface types; the bits of all entries are merged.
  nla_for_each_nested(d, iftype_data, rem) {
    nlattr *tb[NL80211_BAND_IFTYPE_ATTR_MAX + 1];
    if (!parse_nested(tb, d) || !tb[NL80211_BAND_IFTYPE_ATTR_HE_CAP_PHY]) continue;
    // The presence of the capability is enough for ax and HE20; the wider modes need the byte read
    // below.
    out->hwmodes |= RIZUVU_HWMODE_AX;
    out->htmodes |= 1 << RIZUVU_HTMODE_HE20;
    if (nla_len(tb[NL80211_BAND_IFTYPE_ATTR_HE_CAP_PHY]) < 1) continue;
    uint8_t phy0 = *static_cast<const uint8_t *>(nla_data(tb[NL80211_BAND_IFTYPE_ATTR_HE_CAP_PHY]));
    // The width bits depend on the band: 0x02 counts on 2.4 GHz only, the others only elsewhere.
    // On 5 GHz a byte of 0x0c gives HE40 and HE80 from 0x04 and HE160 from 0x08.
    if (band == NL80211_BAND_2GHZ && (phy0 & 0x02)) out->htmodes |= 1 << RIZUVU_HTMODE_HE40;
    if (band != NL80211_BAND_2GHZ && (phy0 & 0x04))
      out->htmodes |= (1 << RIZUVU_HTMODE_HE40) | (1 << RIZUVU_HTMODE_HE80);
    if (band != NL80211_BAND_2GHZ && (phy0 & 0x08)) out->htmodes |= 1 << RIZUVU_HTMODE_HE160;
    if (band != NL80211_BAND_2GHZ && (phy0 & 0x10)) out->htmodes |= 1 << RIZUVU_HTMODE_HE80_80;
  }
}

// Each attribute is handled on its own and only adds bits, because a split dump may spread one
// band over several messages.
void add_band(nlattr *band_attr, Nl80211Wiphy *out) {
  nlattr *tb[NL80211_BAND_ATTR_MAX + 1];
  if (!parse_nested(tb, band_attr)) return;
  // The entries of the band list are numbered by band, so the attribute's type is the
  // NL80211_BAND_* value.
  int band = nla_type(band_attr);
  if (tb[NL80211_BAND_ATTR_FREQS]) {
    add_channels(tb[NL80211_BAND_ATTR_FREQS], out);
    switch (band) {
      case NL80211_BAND_2GHZ: out->hwmodes |= RIZUVU_HWMODE_B | RIZUVU_HWMODE_G; break;
      case NL80211_BAND_5GHZ: case NL80211_BAND_6GHZ: out->hwmodes |= RIZUVU_HWMODE_A; break;
      case NL80211_BAND_60GHZ: out->hwmodes |= RIZUVU_HWMODE_AD; break;
      default: break;
    }
  }
  if (tb[NL80211_BAND_ATTR_HT_CAPA]) {
    out->hwmodes |= RIZUVU_HWMODE_N;
    out->htmodes |= (1 << RIZUVU_HTMODE_HT20) | (1 << RIZUVU_HTMODE_NOHT);
    if (nla_get_u16(tb[NL80211_BAND_ATTR_HT_CAPA]) & 0x0002)  // 20/40 MHz supported
      out->htmodes |= 1 << RIZUVU_HTMODE_HT40;
  }
  if (tb[NL80211_BAND_ATTR_VHT_CAPA]) {
    out->hwmodes |= RIZUVU_HWMODE_AC;
    out->htmodes |= (1 << RIZUVU_HTMODE_VHT20) | (1 << RIZUVU_HTMODE_VHT40) |
                    (1 << RIZUVU_HTMODE_VHT80);
    // Bits 2 and 3 are the supported width set: 0 is up to 80 MHz, 1 adds 160, 2 adds 160 and
    // 80+80. A capability of 0x8 gives 2, hence both modes.
    uint32_t widths = (nla_get_u32(tb[NL80211_BAND_ATTR_VHT_CAPA]) >> 2) & 3;
    if (widths >= 1) out->htmodes |= 1 << RIZUVU_HTMODE_VHT160;
    if (widths == 2) out->htmodes |= 1 << RIZUVU_HTMODE_VHT80_80;
  }
  if (tb[NL80211_BAND_ATTR_IFTYPE_DATA]) add_he(tb[NL80211_BAND_ATTR_IFTYPE_DATA], band, out);
}

// Whether an interface combination allows more than one AP interface.
bool combination_has_multiple_ap(nlattr *comb) {
  nlattr *tb[NUM_NL80211_IFACE_COMB];
  if (!parse_nested(tb, comb) || !tb[NL80211_IFACE_COMB_LIMITS]) return false;
  nlattr *limit;
  int rem;
  // Each limit is judged by itself: it must name the AP type and allow more than one interface.
  // Maxima of different limits are not added up.
  nla_for_each_nested(limit, tb[NL80211_IFACE_COMB_LIMITS], rem) {
    nlattr *lt[NUM_NL80211_IFACE_LIMIT];
    if (!parse_nested(lt, limit) || !lt[NL80211_IFACE_LIMIT_MAX] || !lt[NL80211_IFACE_LIMIT_TYPES])
      continue;
    nlattr *types[NL80211_IFTYPE_MAX + 1];
    if (!parse_nested(types, lt[NL80211_IFACE_LIMIT_TYPES])) continue;
    // The types are flags indexed by interface type, so a slot that is not null means that the
    // type is allowed.
    if (types[NL80211_IFTYPE_AP] && nla_get_u32(lt[NL80211_IFACE_LIMIT_MAX]) > 1) return true;
  }
  return false;
}

// A counted list of suites (little-endian count, then 4 bytes each) as the
// bits that map gives for the suite types under the OUI. Moves p and len
// past the list; false when there is no list.
bool read_suites(const uint8_t *&p, size_t &len, const uint8_t oui[3], uint8_t (*map)(uint8_t),
                 uint8_t *bits) {
  // bits is left alone here, so the default that the caller put there survives a missing list. A
  // list with count 0 does set it to 0.
  if (len < 2) return false;
  size_t n = p[0] | (p[1] << 8);
  p += 2;
  len -= 2;
  *bits = 0;
  // The count is not relied on alone: a list cut short gives the suites that are there. A suite
  // under another OUI adds no bit but is still stepped over.
  for (size_t i = 0; i < n && len >= 4; i++, p += 4, len -= 4)
    if (std::memcmp(p, oui, 3) == 0) *bits |= map(p[3]);
  return true;
}

// The body of an RSN element, or of a WPA element after its OUI and type:
// version, group cipher, pairwise ciphers, key management suites. Missing
// fields take the defaults of the element.
void parse_suites(const uint8_t *p, size_t len, const uint8_t oui[3], uint8_t default_cipher,
                  crypto_record *c) {
  // An element may end after any field. An RSN body of length 0 thus means CCMP for both ciphers
  // and 802.1X for key management.
  uint8_t group = default_cipher, pair = default_cipher, akm = RIZUVU_KMGMT_8021X;
  if (len >= 2) {  // version
    p += 2;
    len -= 2;
  }
  if (len >= 4) {
    // A group cipher that is present but under another OUI gives 0, not the default.
    group = std::memcmp(p, oui, 3) == 0 ? suite_cipher_bits(p[3]) : 0;
    p += 4;
    len -= 4;
  }
  // The order matters: the first call moves p and len on to the key management list that the
  // second one reads.
  read_suites(p, len, oui, suite_cipher_bits, &pair);
  read_suites(p, len, oui, suite_akm_bits, &akm);
  c->enabled = 1;
  // Bits are added rather than assigned, since a cell may send both a WPA and an RSN element; a
  // mixed network then shows the ciphers and suites of both.
  c->group_ciphers |= group;
  c->pair_ciphers |= pair;
  c->auth_suites |= akm;
}

// Attributes of a WPS element: state, model name, device name.
void parse_wps(const uint8_t *p, size_t len, scan_record *out) {
  while (len >= 4) {
    // Type and length are big-endian, two bytes each, unlike the suite counts above.
    unsigned type = (p[0] << 8) | p[1];
    size_t n = (p[2] << 8) | p[3];
    p += 4; len -= 4;
    // An attribute that claims more bytes than remain ends the walk; what was found before it is
    // kept.
    if (n > len) return;
    if (type == 0x1044 && n >= 1) out->wps_state = p[0];
    if (type == 0x1023) {
      // Cleared first, so that a shorter name leaves no tail of an earlier one.
      std::memset(out->wps_model_name, 0, sizeof out->wps_model_name);
      std::memcpy(out->wps_model_name, p, std::min(n, sizeof out->wps_model_name));
    }
    if (type == 0x1011) {
      std::memset(out->wps_device_name, 0, sizeof out->wps_device_name);
      std::memcpy(out->wps_device_name, p, std::min(n, sizeof out->wps_device_name));
    }
    p += n; len -= n;
  }
}


}  // namespace

// Channel numbers repeat between bands: 2412 and 5955 MHz both give 1. 0 means that the frequency
// belongs to no known channel.
int nl80211_channel_of(int mhz) {
  // Channel 14 lies off the 5 MHz grid of the others; the formula below would give 15.
  if (mhz == 2484) return 14;
  if (mhz >= 2412 && mhz < 2484) return (mhz - 2407) / 5;
  // A 6 GHz channel outside that band's own grid. It has to be tested before the 5 GHz range,
  // which would make it 187.
  if (mhz == 5935) return 2;
  if (mhz > 5950 && mhz <= 7115) return (mhz - 5950) / 5;
  if (mhz >= 5000 && mhz < 5950) return (mhz - 5000) / 5;
  // These channels count from 4000 MHz: 4920 gives 184.
  if (mhz >= 4910 && mhz <= 4980) return (mhz - 4000) / 5;
  // Channels are 2160 MHz apart: 58320 gives 1 and 60480 gives 2.
  if (mhz >= 58320 && mhz <= 70200) return (mhz - 56160) / 2160;
  return 0;
}

// Reduces a set of modes to one, the newest first: n and ax together give ax. With none of the
// four set, the band decides, so 0 at 5180 MHz is a; an unknown frequency of 0 gives 0.
uint8_t nl80211_station_hwmode(uint8_t modes, int mhz) {
  for (uint8_t mode : {RIZUVU_HWMODE_AX, RIZUVU_HWMODE_AC, RIZUVU_HWMODE_N, RIZUVU_HWMODE_B})
    if (modes & mode) return mode;
  if (mhz >= 2400 && mhz < 2500) return RIZUVU_HWMODE_G;
  if (mhz >= 4900 && mhz <= 7125) return RIZUVU_HWMODE_A;
  if (mhz >= 57000 && mhz <= 71000) return RIZUVU_HWMODE_AD;
  return 0;
}

// Types without a counterpart, and the -1 of an interface that told no type, become unknown.
int nl80211_opmode_of(int iftype) {
  switch (iftype) {
    case NL80211_IFTYPE_ADHOC: return RIZUVU_OPMODE_ADHOC;
    case NL80211_IFTYPE_STATION: return RIZUVU_OPMODE_CLIENT;
    case NL80211_IFTYPE_AP: return RIZUVU_OPMODE_MASTER;
    case NL80211_IFTYPE_AP_VLAN: return RIZUVU_OPMODE_AP_VLAN;
    case NL80211_IFTYPE_WDS: return RIZUVU_OPMODE_WDS;
    case NL80211_IFTYPE_MONITOR: return RIZUVU_OPMODE_MONITOR;
    case NL80211_IFTYPE_MESH_POINT: return RIZUVU_OPMODE_MESHPOINT;
    case NL80211_IFTYPE_P2P_CLIENT: return RIZUVU_OPMODE_P2P_CLIENT;
    case NL80211_IFTYPE_P2P_GO: return RIZUVU_OPMODE_P2P_GO;
    default: return RIZUVU_OPMODE_UNKNOWN;
  }
}

int nl80211_parse_interface(nl_msg *msg, Nl80211Interface *out) {
  Attrs tb;
  if (parse_top(msg, tb) != 0) return -1;
  *out = Nl80211Interface{};
  // Phy 0 and type 0 are real values, so -1 marks a missing one; get_interface takes a negative
  // phy as failure.
  out->wiphy = tb[NL80211_ATTR_WIPHY] ? static_cast<int>(nla_get_u32(tb[NL80211_ATTR_WIPHY])) : -1;
  out->iftype = tb[NL80211_ATTR_IFTYPE] ? static_cast<int>(nla_get_u32(tb[NL80211_ATTR_IFTYPE])) : -1;
  // The length is tested here as well as in copy_mac, so that has_mac is set only when an address
  // was copied.
  if (tb[NL80211_ATTR_MAC] && nla_len(tb[NL80211_ATTR_MAC]) >= 6) {
    copy_mac(out->mac, tb[NL80211_ATTR_MAC]);
    out->has_mac = true;
  }
  if (tb[NL80211_ATTR_SSID])
    copy_text(out->ssid, sizeof out->ssid, nla_data(tb[NL80211_ATTR_SSID]),
              static_cast<size_t>(nla_len(tb[NL80211_ATTR_SSID])));
  if (tb[NL80211_ATTR_WIPHY_FREQ])
    out->frequency = static_cast<int>(nla_get_u32(tb[NL80211_ATTR_WIPHY_FREQ]));
  if (tb[NL80211_ATTR_WIPHY_TX_POWER_LEVEL]) {
    // Power is in mBm and may be 0 or negative, hence the separate has_txpower.
    out->txpower_mbm = static_cast<int>(nla_get_u32(tb[NL80211_ATTR_WIPHY_TX_POWER_LEVEL]));
    out->has_txpower = true;
  }
  return 0;
}

// Does not clear out, unlike the other parsers: the kernel splits a phy's description over several
// messages, and each call adds its part. The caller zeroes out once before the first message.
int nl80211_parse_wiphy(nl_msg *msg, Nl80211Wiphy *out) {
  Attrs tb;
  if (parse_top(msg, tb) != 0) return -1;
  if (tb[NL80211_ATTR_WIPHY_NAME])
    copy_text(out->name, sizeof out->name, nla_data(tb[NL80211_ATTR_WIPHY_NAME]),
              strnlen(static_cast<const char *>(nla_data(tb[NL80211_ATTR_WIPHY_NAME])),
                      static_cast<size_t>(nla_len(tb[NL80211_ATTR_WIPHY_NAME]))));
  nlattr *a;
  int rem;
  if (tb[NL80211_ATTR_WIPHY_BANDS]) {
    nla_for_each_nested(a, tb[NL80211_ATTR_WIPHY_BANDS], rem) add_band(a, out);
  }
  if (tb[NL80211_ATTR_INTERFACE_COMBINATIONS]) {
    // Only ever set, so one combination that allows several access points is enough.
    nla_for_each_nested(a, tb[NL80211_ATTR_INTERFACE_COMBINATIONS], rem)
      if (combination_has_multiple_ap(a)) out->multiple_ap = true;
  }
  return 0;
}

// Fails without touching out when the address or the station details are missing.
int nl80211_parse_station(nl_msg *msg, station_record *out) {
  Attrs tb;
  if (parse_top(msg, tb) != 0 || !tb[NL80211_ATTR_MAC]) return -1;
  nlattr *si[NL80211_STA_INFO_MAX + 1];
  if (!parse_nested(si, tb[NL80211_ATTR_STA_INFO])) return -1;
  *out = station_record{};
  copy_mac(out->mac, tb[NL80211_ATTR_MAC]);
  auto u32 = [&](int attr) { return si[attr] ? nla_get_u32(si[attr]) : 0u; };
  // The 64-bit counter is preferred because the 32-bit one wraps at 4 GiB. The result is in units
  // of 1024 bytes.
  auto kbytes = [&](int attr64, int attr32) -> uint64_t {
    if (si[attr64]) return nla_get_u64(si[attr64]) / 1024;
    return si[attr32] ? nla_get_u32(si[attr32]) / 1024 : 0;
  };
  out->inactive_ms = u32(NL80211_STA_INFO_INACTIVE_TIME);
  out->connected_s = u32(NL80211_STA_INFO_CONNECTED_TIME);
  out->rx_packets = u32(NL80211_STA_INFO_RX_PACKETS);
  out->tx_packets = u32(NL80211_STA_INFO_TX_PACKETS);
  out->tx_retries = u32(NL80211_STA_INFO_TX_RETRIES);
  out->tx_failed = u32(NL80211_STA_INFO_TX_FAILED);
  out->rx_kbytes = kbytes(NL80211_STA_INFO_RX_BYTES64, NL80211_STA_INFO_RX_BYTES);
  out->tx_kbytes = kbytes(NL80211_STA_INFO_TX_BYTES64, NL80211_STA_INFO_TX_BYTES);
  // The attribute is an unsigned byte holding a signed dBm value: 196 is -60. Without it the
  // signal stays 0, which on_station leaves out of its average.
  if (si[NL80211_STA_INFO_SIGNAL]) out->signal = static_cast<int8_t>(nla_get_u8(si[NL80211_STA_INFO_SIGNAL]));
  if (si[NL80211_STA_INFO_RX_BITRATE]) parse_rate(si[NL80211_STA_INFO_RX_BITRATE], &out->rx_rate);
  if (si[NL80211_STA_INFO_TX_BITRATE]) parse_rate(si[NL80211_STA_INFO_TX_BITRATE], &out->tx_rate);
  // The two directions may use different generations, so this can hold two bits, or none for
  // legacy rates. nl_assoclist adds what hostapd knows and then picks one.
  out->hwmodes = hwmodes_of_rate(out->rx_rate) | hwmodes_of_rate(out->tx_rate);
  return 0;
}

int nl80211_parse_survey(nl_msg *msg, Nl80211Survey *out) {
  Attrs tb;
  if (parse_top(msg, tb) != 0) return -1;
  nlattr *si[NL80211_SURVEY_INFO_MAX + 1];
  if (!parse_nested(si, tb[NL80211_ATTR_SURVEY_INFO])) return -1;
  *out = Nl80211Survey{};
  if (si[NL80211_SURVEY_INFO_FREQUENCY])
    out->frequency = static_cast<int>(nla_get_u32(si[NL80211_SURVEY_INFO_FREQUENCY]));
  out->in_use = si[NL80211_SURVEY_INFO_IN_USE] != nullptr;
  // Noise stays 0 when the driver does not report it, and nl80211_add_survey skips such entries.
  if (si[NL80211_SURVEY_INFO_NOISE])
    out->noise = static_cast<int8_t>(nla_get_u8(si[NL80211_SURVEY_INFO_NOISE]));
  return 0;
}

// Called once per surveyed channel. Entries without noise are passed over so that they do not wipe
// out a value already found.
void nl80211_add_survey(Nl80211Noise *noise, const Nl80211Survey &survey) {
  if (survey.noise == 0) return;
  if (survey.in_use) noise->in_use = survey.noise;
  // A wanted frequency of 0 means unknown and must not match an entry that told no frequency.
  if (noise->frequency > 0 && survey.frequency == noise->frequency)
    noise->on_frequency = survey.noise;
}

// The channel marked as in use wins; the one matched by frequency serves drivers that mark none.
// With in_use 0 and on_frequency -95 the result is -95, and 0 when neither is known.
int nl80211_noise_of(const Nl80211Noise &noise) {
  return noise.in_use != 0 ? noise.in_use : noise.on_frequency;
}

int nl80211_parse_bss(nl_msg *msg, scan_record *out, bool *associated) {
  Attrs tb;
  if (parse_top(msg, tb) != 0) return -1;
  nlattr *bss[NL80211_BSS_MAX + 1];
  if (!parse_nested(bss, tb[NL80211_ATTR_BSS]) || !bss[NL80211_BSS_BSSID]) return -1;
  *out = scan_record{};
  copy_mac(out->bssid, bss[NL80211_BSS_BSSID]);
  if (bss[NL80211_BSS_FREQUENCY]) {
    int channel = nl80211_channel_of(static_cast<int>(nla_get_u32(bss[NL80211_BSS_FREQUENCY])));
    out->channel = static_cast<uint8_t>(channel);
  }
  // Stands in when the driver gives no signal in mBm.
  int dbm = -100;
  if (bss[NL80211_BSS_SIGNAL_MBM]) dbm = static_cast<int32_t>(nla_get_u32(bss[NL80211_BSS_SIGNAL_MBM])) / 100;
  // Keeps dbm + 256 between 0 and 255, so that it fits the byte. For example -6250 mBm becomes -62
  // dBm, stored as 194, with a quality of 48.
  dbm = std::clamp(dbm, -256, -1);
  out->signal = static_cast<uint8_t>(dbm + 256);
  out->quality = static_cast<uint8_t>(std::clamp(dbm + 110, 0, 70));
  out->quality_max = 70;
  uint16_t capa = bss[NL80211_BSS_CAPABILITY] ? nla_get_u16(bss[NL80211_BSS_CAPABILITY]) : 0;
  // The ad-hoc bit is tested before the access point bit. A mesh cell sets neither and is unknown
  // until its elements are read, so this has to come before nl80211_parse_ies.
  out->mode = (capa & 0x0002) ? RIZUVU_OPMODE_ADHOC
              : (capa & 0x0001) ? RIZUVU_OPMODE_MASTER
                                : RIZUVU_OPMODE_UNKNOWN;
  // The elements of the latest frame are preferred; those of the beacon are the fallback.
  nlattr *ies = bss[NL80211_BSS_INFORMATION_ELEMENTS] ? bss[NL80211_BSS_INFORMATION_ELEMENTS]
                                                      : bss[NL80211_BSS_BEACON_IES];
  if (ies != nullptr)
    nl80211_parse_ies(static_cast<const uint8_t *>(nla_data(ies)),
                      static_cast<size_t>(nla_len(ies)), out);
  // Has to follow the elements, since only they tell whether the privacy bit means WPA.
  if ((capa & 0x0010) && !out->crypto.enabled) {  // privacy without WPA: WEP
    out->crypto.enabled = 1;
    out->crypto.auth_algs = RIZUVU_AUTH_OPEN | RIZUVU_AUTH_SHARED;
    out->crypto.pair_ciphers = out->crypto.group_ciphers =
        RIZUVU_CIPHER_WEP40 | RIZUVU_CIPHER_WEP104;
  }
  // Only the cell the interface belongs to has a status; the default equals none of the values
  // compared below.
  uint32_t status = bss[NL80211_BSS_STATUS] ? nla_get_u32(bss[NL80211_BSS_STATUS]) : ~0u;
  *associated = status == NL80211_BSS_STATUS_ASSOCIATED || status == NL80211_BSS_STATUS_IBSS_JOINED;
  return 0;
}

// On failure country keeps its content, so nl_country, which starts with an empty text, can tell
// that nothing was found.
int nl80211_parse_regdom(nl_msg *msg, char country[RIZUVU_COUNTRY_SIZE]) {
  Attrs tb;
  if (parse_top(msg, tb) != 0 || !tb[NL80211_ATTR_REG_ALPHA2]) return -1;
  if (nla_len(tb[NL80211_ATTR_REG_ALPHA2]) < 2) return -1;
  copy_text(country, RIZUVU_COUNTRY_SIZE, nla_data(tb[NL80211_ATTR_REG_ALPHA2]), 2);
  return 0;
}

// Walks the elements, each an id byte, a length byte and a body. It adds to out, which must
// already be cleared and have its mode set.
void nl80211_parse_ies(const uint8_t *ies, size_t len, scan_record *out) {
  while (len >= 2) {
    uint8_t id = ies[0];
    size_t n = ies[1];
    const uint8_t *body = ies + 2;
    // An element running past the end stops the walk. This also keeps the subtraction at the end
    // of the loop from wrapping.
    if (n > len - 2) return;
    // A mesh cell's SSID is the wildcard one: its name is the Mesh ID.
    if ((id == 0 || id == 114) && n > 0 && out->ssid[0] == '\0')
      copy_text(out->ssid, sizeof out->ssid, body, std::min<size_t>(n, 32));
    if (id == 48) {
      parse_suites(body, n, kRsnOui, RIZUVU_CIPHER_CCMP, &out->crypto);
      // wpa_version is a set of bits, 1 for WPA and 2 for RSN, so a mixed network ends up with 3.
      out->crypto.wpa_version |= 2;
    } else if (id == 114 && out->mode != RIZUVU_OPMODE_ADHOC) {
      out->mode = RIZUVU_OPMODE_MESHPOINT;
    } else if (id == 221 && n >= 4 && std::memcmp(body, kWpaOui, 3) == 0) {
      // The byte after the OUI tells the kind of vendor element; both bodies start behind these
      // four bytes.
      if (body[3] == 1) {
        parse_suites(body + 4, n - 4, kWpaOui, RIZUVU_CIPHER_TKIP, &out->crypto);
        out->crypto.wpa_version |= 1;
      } else if (body[3] == 4) {
        parse_wps(body + 4, n - 4, out);
      }
    }
    ies += 2 + n;
    len -= 2 + n;
  }
}
