// The "nl80211" backend: Linux wireless interfaces through nl80211, with
// sysfs for what belongs to the device rather than to the wireless stack.
#include <linux/nl80211.h>
#include <net/if.h>
#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends.h"
#include "hostapd_config.h"
#include "hostapd_stations.h"
#include "nl80211_parse.h"
#include "nl80211_socket.h"
#include "wireless_config.h"
#include "wpa_supplicant_status.h"

namespace {

// Upper limit of the wait in nl_scanlist, which reads the kernel's results afterwards whatever the
// outcome.
const int kScanTimeoutMs = 10000;

// Interface names that are safe to put into a sysfs path.
bool valid_name(const char *name) {
  // The count stops at IF_NAMESIZE, 16 on Linux, so a longer name gives 16 and is refused; 15
  // characters are the most that pass.
  size_t len = strnlen(name, IF_NAMESIZE);
  return len > 0 && len < IF_NAMESIZE && std::strchr(name, '/') == nullptr &&
         std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// A path below a sysfs directory; empty, naming no file, when it does not
// fit.
struct SysPath {
  char text[PATH_MAX];
  const char *c_str() const { return text; }
};

SysPath sys_path(const char *dir, const char *name, const char *rel) {
  SysPath p;
  int n = std::snprintf(p.text, sizeof p.text, "%s/%s/%s", dir, name, rel);
  if (n < 0 || static_cast<size_t>(n) >= sizeof p.text) p.text[0] = '\0';
  return p;
}

SysPath net_path(const char *ifname, const char *rel) {
  return sys_path("/sys/class/net", ifname, rel);
}

// The first line of a sysfs file, without its newline.
bool read_line(const SysPath &path, char *buf, size_t size) {
  FILE *f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  bool ok = std::fgets(buf, static_cast<int>(size), f) != nullptr;
  std::fclose(f);
  if (ok) buf[std::strcspn(buf, "\n")] = '\0';
  return ok;
}

// Returns 0 both for a malformed name and for an interface that does not exist; 0 is never a real
// index, so callers test for it alone.
uint32_t ifindex_of(const char *ifname) {
  return valid_name(ifname) ? if_nametoindex(ifname) : 0;
}

// The parser's result can be dropped: when it fails it leaves the record alone, and the wiphy of
// -1 set by get_interface makes the lookup fail.
void on_interface(nl_msg *msg, void *arg) noexcept {
  nl80211_parse_interface(msg, static_cast<Nl80211Interface *>(arg));
}

bool get_interface(const char *ifname, Nl80211Interface *out) {
  uint32_t index = ifindex_of(ifname);
  if (index == 0) return false;
  *out = Nl80211Interface{};
  // Phy numbers start at 0, so "no answer" needs a value of its own; the last check of this
  // function relies on it.
  out->wiphy = -1;
  Nl80211Request r{NL80211_CMD_GET_INTERFACE, false, NL80211_ATTR_IFINDEX, index, false, 0};
  return nl80211_run(r, on_interface, out) == 0 && out->wiphy >= 0;
}

// May run several times for one phy, since the kernel can split the description over messages;
// each call adds to the same record.
void on_wiphy(nl_msg *msg, void *arg) noexcept {
  nl80211_parse_wiphy(msg, static_cast<Nl80211Wiphy *>(arg));
}

// The phy of an interface, and the interface itself when iface is set.
bool get_wiphy(const char *ifname, Nl80211Wiphy *out, Nl80211Interface *iface = nullptr) {
  Nl80211Interface own;
  // Callers that want the phy alone pass no record, but the phy number still has to come from the
  // interface.
  if (iface == nullptr) iface = &own;
  if (!get_interface(ifname, iface)) return false;
  // Cleared here, once, because nl80211_parse_wiphy only adds to the record and would otherwise
  // build on garbage.
  std::memset(out, 0, sizeof *out);
  Nl80211Request r{NL80211_CMD_GET_WIPHY, true, NL80211_ATTR_WIPHY,
                   static_cast<uint32_t>(iface->wiphy), true, 0};
  return nl80211_run(r, on_wiphy, out) == 0;
}

// Stations of an interface, as records or as sums.
struct Stations {
  char *buf = nullptr;  // records go here when set
  // Bytes used in buf, not a number of records.
  int len = 0;
  int count = 0;
  long long signal_sum = 0;
  int signal_count = 0;
  long long rate_sum = 0;
  int rate_count = 0;
};

void on_station(nl_msg *msg, void *arg) noexcept {
  auto *st = static_cast<Stations *>(arg);
  station_record rec;
  if (nl80211_parse_station(msg, &rec) != 0) return;
  st->count++;
  // A signal of 0 means that none was reported. Such a station is left out of sum and count alike,
  // so that it does not pull the mean towards 0.
  if (rec.signal != 0) {
    st->signal_sum += rec.signal;
    st->signal_count++;
  }
  if (rec.tx_rate.rate != 0) {
    st->rate_sum += rec.tx_rate.rate;
    st->rate_count++;
  }
  // A record that would pass RIZUVU_LIST_SIZE is dropped whole, though the sums above still
  // include it.
  if (st->buf != nullptr && st->len + static_cast<int>(sizeof rec) <= RIZUVU_LIST_SIZE) {
    std::memcpy(st->buf + st->len, &rec, sizeof rec);
    st->len += sizeof rec;
  }
}

// An interface without stations still gives true, with all counts at 0, so callers that divide
// must check the count first.
bool get_stations(const char *ifname, Stations *st) {
  uint32_t index = ifindex_of(ifname);
  if (index == 0) return false;
  Nl80211Request r{NL80211_CMD_GET_STATION, true, NL80211_ATTR_IFINDEX, index, false, 0};
  return nl80211_run(r, on_station, st) == 0;
}

void on_survey(nl_msg *msg, void *arg) noexcept {
  Nl80211Survey s;
  if (nl80211_parse_survey(msg, &s) == 0) nl80211_add_survey(static_cast<Nl80211Noise *>(arg), s);
}

// The frequency of the interface's channel in MHz, 0 when unknown.
int interface_frequency(const char *ifname) {
  Nl80211Interface i;
  return get_interface(ifname, &i) ? i.frequency : 0;
}

// Noise of the channel in use (at mhz, 0 when not known), 0 when unknown.
int channel_noise(const char *ifname, int mhz) {
  uint32_t index = ifindex_of(ifname);
  if (index == 0) return 0;
  Nl80211Noise noise{mhz, 0, 0};
  Nl80211Request r{NL80211_CMD_GET_SURVEY, true, NL80211_ATTR_IFINDEX, index, false, 0};
  if (nl80211_run(r, on_survey, &noise) != 0) return 0;
  return nl80211_noise_of(noise);
}

// Scan results, as records or only the associated cell.
struct Cells {
  char *buf = nullptr;  // all cells go here when set
  int len = 0;
  scan_record associated{};
  bool has_associated = false;
};

void on_bss(nl_msg *msg, void *arg) noexcept {
  auto *cells = static_cast<Cells *>(arg);
  scan_record rec;
  bool associated = false;
  if (nl80211_parse_bss(msg, &rec, &associated) != 0) return;
  // Kept apart from the list, so the associated cell is found even when buf is null or already
  // full.
  if (associated) {
    cells->associated = rec;
    cells->has_associated = true;
  }
  if (cells->buf != nullptr && cells->len + static_cast<int>(sizeof rec) <= RIZUVU_LIST_SIZE) {
    std::memcpy(cells->buf + cells->len, &rec, sizeof rec);
    cells->len += sizeof rec;
  }
}

bool get_cells(const char *ifname, Cells *cells) {
  uint32_t index = ifindex_of(ifname);
  if (index == 0) return false;
  Nl80211Request r{NL80211_CMD_GET_SCAN, true, NL80211_ATTR_IFINDEX, index, false, 0};
  return nl80211_run(r, on_bss, cells) == 0;
}

// The cell the interface is associated with, for client interfaces.
bool associated_cell(const char *ifname, scan_record *out) {
  Cells cells;
  // Having scan results is not enough: without a cell marked as associated the interface counts as
  // unconnected.
  if (!get_cells(ifname, &cells) || !cells.has_associated) return false;
  *out = cells.associated;
  return true;
}

// Non-zero means yes here, while the getters below return 0 for success. The wireless stack gives
// its interfaces a phy80211 entry in sysfs, so a wired one fails this test without any netlink
// request.
int nl_probe(const char *ifname) {
  return valid_name(ifname) && access(net_path(ifname, "phy80211").c_str(), F_OK) == 0;
}

int nl_mode(const char *ifname, int *mode) {
  Nl80211Interface i;
  // An interface type that is present but has no counterpart still succeeds, as
  // RIZUVU_OPMODE_UNKNOWN.
  if (!get_interface(ifname, &i) || i.iftype < 0) return -1;
  *mode = nl80211_opmode_of(i.iftype);
  return 0;
}

int nl_frequency(const char *ifname, int *mhz) {
  Nl80211Interface i;
  // The frequency stays 0 when the kernel names none, as for an interface that is down.
  if (!get_interface(ifname, &i) || i.frequency <= 0) return -1;
  *mhz = i.frequency;
  return 0;
}

int nl_channel(const char *ifname, int *channel) {
  int mhz;
  if (nl_frequency(ifname, &mhz) != 0) return -1;
  *channel = nl80211_channel_of(mhz);
  // A frequency without a channel number gives 0 and is reported as a failure; 5180 MHz gives 36.
  return *channel > 0 ? 0 : -1;
}

int nl_txpower(const char *ifname, int *dbm) {
  Nl80211Interface i;
  // The flag is needed because 0 dBm is a valid power. The kernel counts in hundredths of a dBm,
  // and the division cuts the fraction: 1950 becomes 19.
  if (!get_interface(ifname, &i) || !i.has_txpower) return -1;
  *dbm = i.txpower_mbm / 100;
  return 0;
}

// The mean over the stations that report a signal, rounded towards zero: -60 and -71 give -131 / 2
// = -65. On a client the station is its access point.
int nl_signal(const char *ifname, int *dbm) {
  Stations st;
  if (!get_stations(ifname, &st) || st.signal_count == 0) return -1;
  *dbm = static_cast<int>(st.signal_sum / st.signal_count);
  return 0;
}

// The mean transmit rate in kbit/s over stations with a known rate: 65000 and 130000 give 97500.
// Receive rates do not enter.
int nl_bitrate(const char *ifname, int *kbit) {
  Stations st;
  if (!get_stations(ifname, &st) || st.rate_count == 0) return -1;
  *kbit = static_cast<int>(st.rate_sum / st.rate_count);
  return 0;
}

int nl_noise(const char *ifname, int *dbm) {
  int noise = channel_noise(ifname, interface_frequency(ifname));
  if (noise == 0) return -1;
  *dbm = noise;
  return 0;
}

// Link quality on a scale of 0 to 70, from the signal.
int nl_quality(const char *ifname, int *quality) {
  // Each dB is one step: -60 dBm gives 50, -40 and above give 70, -110 and below give 0.
  // nl80211_parse_bss uses the same formula, so link and scan values can be compared; keep them
  // alike.
  int dbm;
  if (nl_signal(ifname, &dbm) != 0) return -1;
  *quality = std::clamp(dbm + 110, 0, 70);
  return 0;
}

int nl_quality_max(const char *ifname, int *quality_max) {
  // The maximum is fixed, so the only thing to find out is whether the interface exists.
  if (ifindex_of(ifname) == 0) return -1;
  *quality_max = 70;
  return 0;
}

int nl_mbssid_support(const char *ifname, int *supported) {
  Nl80211Wiphy w;
  if (!get_wiphy(ifname, &w)) return -1;
  *supported = w.multiple_ap ? 1 : 0;
  return 0;
}

int nl_hwmodelist(const char *ifname, int *modes) {
  Nl80211Wiphy w;
  // No hardware mode at all counts as a failure, whereas nl_htmodelist reports an empty set as a
  // success.
  if (!get_wiphy(ifname, &w) || w.hwmodes == 0) return -1;
  *modes = w.hwmodes;
  return 0;
}

int nl_htmodelist(const char *ifname, int *modes) {
  Nl80211Wiphy w;
  if (!get_wiphy(ifname, &w)) return -1;
  *modes = w.htmodes;
  return 0;
}

int nl_ssid(const char *ifname, char *ssid) {
  Nl80211Interface i;
  if (!get_interface(ifname, &i)) return -1;
  std::memcpy(ssid, i.ssid, RIZUVU_SSID_SIZE);
  // nl80211 tells no mesh ID; wpa_supplicant does when it runs the mesh.
  if (ssid[0] == '\0' && i.iftype == NL80211_IFTYPE_MESH_POINT && valid_name(ifname))
    wpa_supplicant_mesh_id(ifname, ssid);
  return 0;
}

int nl_bssid(const char *ifname, char *text) {
  Nl80211Interface i;
  if (!get_interface(ifname, &i)) return -1;
  const uint8_t *mac = nullptr;
  // Declared outside the branch because mac may point into it until the text is printed.
  scan_record cell;
  // A client's own MAC is not the BSSID, so the address comes from the associated cell; for the
  // other types the interface's MAC serves.
  if (i.iftype == NL80211_IFTYPE_STATION || i.iftype == NL80211_IFTYPE_P2P_CLIENT) {
    if (associated_cell(ifname, &cell)) mac = cell.bssid;
  } else if (i.has_mac) {
    mac = i.mac;
  }
  if (mac == nullptr) return -1;
  std::snprintf(text, RIZUVU_MAC_TEXT_SIZE, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1],
                mac[2], mac[3], mac[4], mac[5]);
  return 0;
}

void on_regdom(nl_msg *msg, void *arg) noexcept {
  nl80211_parse_regdom(msg, static_cast<char *>(arg));
}

int nl_country(const char *ifname, char *code) {
  Nl80211Interface i;
  if (!get_interface(ifname, &i)) return -1;
  // Collected in a local buffer, so the caller's code stays untouched when both requests fail.
  char found[RIZUVU_COUNTRY_SIZE] = "";
  Nl80211Request own{NL80211_CMD_GET_REG, false, NL80211_ATTR_WIPHY,
                     static_cast<uint32_t>(i.wiphy), false, 0};
  // A phy may have rules of its own, which come first; an error or an empty answer leads to the
  // system-wide setting, asked for without a phy.
  if (nl80211_run(own, on_regdom, found) != 0 || found[0] == '\0') {
    Nl80211Request global{NL80211_CMD_GET_REG, false, 0, 0, false, 0};
    if (nl80211_run(global, on_regdom, found) != 0 || found[0] == '\0') return -1;
  }
  std::memcpy(code, found, RIZUVU_COUNTRY_SIZE);
  return 0;
}

bool read_hex(const char *ifname, const char *rel, uint16_t *out) {
  char line[32];
  if (!read_line(net_path(ifname, rel), line, sizeof line)) return false;
  char *end;
  unsigned long v = std::strtoul(line, &end, 16);
  // Base 16 takes the text with or without its 0x prefix, so "0x1234" gives 4660. A text without
  // digits or a value above 16 bits is refused, and *out is then left alone.
  if (end == line || v > 0xffff) return false;
  *out = static_cast<uint16_t>(v);
  return true;
}

int nl_hardware_id(const char *ifname, hardware_id_record *id) {
  if (!valid_name(ifname)) return -1;
  hardware_id_record r{};
  // These two are required; a device whose sysfs directory lacks them has no hardware id here.
  if (!read_hex(ifname, "device/vendor", &r.vendor_id) ||
      !read_hex(ifname, "device/device", &r.device_id))
    return -1;
  // The subsystem ids are optional: read_hex writes only on success, so a missing one stays 0.
  read_hex(ifname, "device/subsystem_vendor", &r.subsystem_vendor_id);
  read_hex(ifname, "device/subsystem_device", &r.subsystem_device_id);
  *id = r;
  return 0;
}

// The name of the device's driver.
int nl_hardware_name(const char *ifname, char *name) {
  if (!valid_name(ifname)) return -1;
  char target[256];
  // readlink does not terminate its result, hence the byte kept free for the NUL below. The last
  // part of the link is the driver: "../../bus/pci/drivers/ath9k" gives "ath9k".
  ssize_t n = readlink(net_path(ifname, "device/driver").c_str(), target, sizeof target - 1);
  if (n <= 0) return -1;
  target[n] = '\0';
  const char *slash = std::strrchr(target, '/');
  const char *driver = slash != nullptr ? slash + 1 : target;
  size_t len = std::min(std::strlen(driver), static_cast<size_t>(RIZUVU_NAME_SIZE - 1));
  std::memcpy(name, driver, len);
  name[len] = '\0';
  return 0;
}

// An access point's encryption is known to hostapd alone; a client's is
// that of the cell it is associated with.
int nl_encryption(const char *ifname, crypto_record *crypto) {
  // The name is checked first because it becomes part of a socket path. A failed request leaves
  // *crypto alone, and the lookup goes on with the associated cell.
  if (valid_name(ifname) && hostapd_encryption(ifname, crypto) == 0) return 0;
  scan_record cell;
  if (!associated_cell(ifname, &cell)) return -1;
  *crypto = cell.crypto;
  return 0;
}

int nl_phyname(const char *ifname, char *name) {
  if (!valid_name(ifname)) return -1;
  char line[RIZUVU_NAME_SIZE];
  if (!read_line(net_path(ifname, "phy80211/name"), line, sizeof line)) return -1;
  std::memcpy(name, line, sizeof line);
  return 0;
}

// Station records in a list area, to be completed with what else is known.
struct StationList {
  char *buf;
  int len;
};

// What hostapd knows of a station goes into its record: its security and
// the modes it is capable of (hwsim's rates, for one, are never HE ones).
void on_hostapd_station(const HostapdStation &h, void *arg) {
  auto *list = static_cast<StationList *>(arg);
  for (int off = 0; off < list->len; off += sizeof(station_record)) {
    station_record rec;
    std::memcpy(&rec, list->buf + off, sizeof rec);
    if (std::memcmp(rec.mac, h.mac, sizeof rec.mac) != 0) continue;
    rec.crypto = h.crypto;
    rec.hwmodes |= h.hwmodes;
    std::memcpy(list->buf + off, &rec, sizeof rec);
    return;
  }
}

int nl_assoclist(const char *ifname, char *buf, int *len) {
  Stations st;
  st.buf = buf;
  if (!get_stations(ifname, &st)) return -1;
  // Security and capabilities from hostapd, which may also know a few
  // stations the kernel does not list yet (so more answers than stations).
  StationList list{buf, st.len};
  if (st.len > 0 && valid_name(ifname))
    hostapd_stations(ifname, 2 * st.count + 16, on_hostapd_station, &list);
  // The channel's noise for all; one mode per station, legacy rates being
  // those of the band it is on.
  int mhz = interface_frequency(ifname);
  int noise = channel_noise(ifname, mhz);
  for (int off = 0; off < st.len; off += sizeof(station_record)) {
    station_record rec;
    std::memcpy(&rec, buf + off, sizeof rec);
    rec.noise = static_cast<int8_t>(noise);
    rec.hwmodes = nl80211_station_hwmode(rec.hwmodes, mhz);
    std::memcpy(buf + off, &rec, sizeof rec);
  }
  *len = st.len;
  return 0;
}

// 0 dBm up to the highest power the current channel allows, in 1 dB steps.
int nl_txpwrlist(const char *ifname, char *buf, int *len) {
  Nl80211Wiphy w;
  Nl80211Interface i;
  if (!get_wiphy(ifname, &w, &i)) return -1;
  int max_mbm = 0;
  for (int c = 0; c < w.channel_count; c++) {
    const Nl80211Channel &ch = w.channels[c];
    // With a known frequency only that channel counts; without one, the highest power among the
    // channels that are not disabled.
    if (i.frequency > 0 ? ch.mhz == i.frequency : !ch.disabled)
      max_mbm = std::max(max_mbm, ch.max_power_mbm);
  }
  if (max_mbm <= 0) return -1;
  int used = 0;
  // A limit of 2000 mBm gives 21 records, 0 to 20 dBm. The cap of 255 keeps the value within the
  // record's 8 bits.
  for (int dbm = 0; dbm <= std::min(max_mbm / 100, 255); dbm++) {
    txpower_record r{};
    r.dbm = static_cast<uint8_t>(dbm);
    // The milliwatt field has 16 bits: 48 dBm, about 63096 mW, still fits, and from 49 dBm on the
    // value is held at 65535.
    r.mw = static_cast<uint16_t>(std::min(rizuvu_dbm2mw(dbm), 65535));
    std::memcpy(buf + used, &r, sizeof r);
    used += sizeof r;
  }
  *len = used;
  return 0;
}

int nl_scanlist(const char *ifname, char *buf, int *len) {
  Nl80211Interface i;
  if (!get_interface(ifname, &i)) return -1;
  // Fresh results when a scan can be started; otherwise what the kernel
  // still holds from the last one.
  uint32_t flags = i.iftype == NL80211_IFTYPE_AP ? NL80211_SCAN_FLAG_AP : 0;
  // The AP flag asks for a scan even on an interface that is already beaconing, which the kernel
  // otherwise refuses.
  nl80211_scan(ifindex_of(ifname), flags, kScanTimeoutMs);
  Cells cells;
  cells.buf = buf;
  if (!get_cells(ifname, &cells)) return -1;
  *len = cells.len;
  return 0;
}

int nl_freqlist(const char *ifname, char *buf, int *len) {
  Nl80211Wiphy w;
  if (!get_wiphy(ifname, &w)) return -1;
  int used = 0;
  for (int c = 0; c < w.channel_count; c++) {
    const Nl80211Channel &ch = w.channels[c];
    if (ch.disabled) continue;
    frequency_record r{};
    r.channel = static_cast<uint8_t>(nl80211_channel_of(ch.mhz));
    r.mhz = static_cast<uint32_t>(ch.mhz);
    r.restricted = ch.restricted ? 1 : 0;
    std::memcpy(buf + used, &r, sizeof r);
    used += sizeof r;
  }
  *len = used;
  return 0;
}

// The regulatory database accepts every country: list them all.
int nl_countrylist(const char *ifname, char *buf, int *len) {
  if (ifindex_of(ifname) == 0) return -1;
  int used = 0;
  // The table ends with an entry whose code is 0.
  for (const rizuvu_iso3166_name *c = RIZUVU_ISO3166_NAMES; c->iso3166 != 0; c++) {
    if (used + static_cast<int>(sizeof(country_record)) > RIZUVU_LIST_SIZE) break;
    country_record r{};
    r.iso3166 = c->iso3166;
    // The code holds two letters, the first in the high byte: 0x4445 gives 'D' and 'E'.
    r.ccode[0] = static_cast<char>(c->iso3166 >> 8);
    r.ccode[1] = static_cast<char>(c->iso3166 & 0xff);
    std::memcpy(buf + used, &r, sizeof r);
    used += sizeof r;
  }
  *len = used;
  return 0;
}

// A phy name stands for itself; an interface name for the phy behind it;
// any other name is a section of the wireless configuration.
int nl_lookup_phy(const char *section, char *phy) {
  if (valid_name(section)) {
    if (access(sys_path("/sys/class", "ieee80211", section).c_str(), F_OK) == 0) {
      std::snprintf(phy, RIZUVU_LIST_SIZE, "%s", section);
      return 0;
    }
    char name[RIZUVU_NAME_SIZE];
    if (nl_phyname(section, name) == 0) {
      std::snprintf(phy, RIZUVU_LIST_SIZE, "%s", name);
      return 0;
    }
  }
  return wireless_section_phy(section, phy, RIZUVU_LIST_SIZE);
}

// A null entry marks a value this backend cannot give, so users must test an entry before calling
// it. Designated initializers have to keep the order of the struct's fields.
const rizuvu_ops kNl80211Ops = {
    .name = "nl80211",
    .probe = nl_probe,
    .mode = nl_mode,
    .channel = nl_channel,
    .frequency = nl_frequency,
    .frequency_offset = nullptr,  // nl80211 has no such value
    .txpower = nl_txpower,
    .txpower_offset = nullptr,  // nl80211 has no such value
    .bitrate = nl_bitrate,
    .signal = nl_signal,
    .noise = nl_noise,
    .quality = nl_quality,
    .quality_max = nl_quality_max,
    .mbssid_support = nl_mbssid_support,
    .hwmodelist = nl_hwmodelist,
    .htmodelist = nl_htmodelist,
    .ssid = nl_ssid,
    .bssid = nl_bssid,
    .country = nl_country,
    .hardware_id = nl_hardware_id,
    .hardware_name = nl_hardware_name,
    .encryption = nl_encryption,
    .phyname = nl_phyname,
    .assoclist = nl_assoclist,
    .txpwrlist = nl_txpwrlist,
    .scanlist = nl_scanlist,
    .freqlist = nl_freqlist,
    .countrylist = nl_countrylist,
    .lookup_phy = nl_lookup_phy,
};

}  // namespace

// The table is static: the result is never null and must not be freed.
const rizuvu_ops *nl80211_backend() { return &kNl80211Ops; }

void nl80211_backend_release() { nl80211_close(); }

bool nl80211_backend_lost() { return nl80211_lost(); }
