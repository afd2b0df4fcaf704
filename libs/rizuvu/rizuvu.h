// librizuvu: information about wireless interfaces through backends
// (driver families). A caller looks up the backend that serves an
// interface and calls the operations of its table; every operation returns
// 0 on success and anything else on failure.
#pragma once

#include <cstdint>

#include "rizuvu_records.h"

// Sizes of the caller-owned areas the operations write into.
enum {
  RIZUVU_SSID_SIZE = 33,      // ssid: up to 32 bytes and a terminator
  RIZUVU_MAC_TEXT_SIZE = 18,  // bssid: "XX:XX:XX:XX:XX:XX" and a terminator
  RIZUVU_COUNTRY_SIZE = 3,    // country: two letters and a terminator
  RIZUVU_NAME_SIZE = 64,      // hardware_name, phyname
  RIZUVU_LIST_SIZE = 51200,   // list operations and lookup_phy
};

// Operating modes, indexes into RIZUVU_OPMODE_NAMES.
enum {
  RIZUVU_OPMODE_UNKNOWN,
  RIZUVU_OPMODE_MASTER,
  RIZUVU_OPMODE_ADHOC,
  RIZUVU_OPMODE_CLIENT,
  RIZUVU_OPMODE_MONITOR,
  RIZUVU_OPMODE_AP_VLAN,
  RIZUVU_OPMODE_WDS,
  RIZUVU_OPMODE_MESHPOINT,
  RIZUVU_OPMODE_P2P_CLIENT,
  RIZUVU_OPMODE_P2P_GO,
  RIZUVU_OPMODE_COUNT,
};

// HT mode bit numbers of the htmodelist bit set, indexes into
// RIZUVU_HTMODE_NAMES.
enum {
  RIZUVU_HTMODE_HT20,
  RIZUVU_HTMODE_HT40,
  RIZUVU_HTMODE_VHT20,
  RIZUVU_HTMODE_VHT40,
  RIZUVU_HTMODE_VHT80,
  RIZUVU_HTMODE_VHT80_80,
  RIZUVU_HTMODE_VHT160,
  RIZUVU_HTMODE_NOHT,
  RIZUVU_HTMODE_HE20,
  RIZUVU_HTMODE_HE40,
  RIZUVU_HTMODE_HE80,
  RIZUVU_HTMODE_HE80_80,
  RIZUVU_HTMODE_HE160,
  RIZUVU_HTMODE_COUNT,
};

// The operations of one backend. Text operations write a NUL-terminated
// text into an area of the size named in their comment. List operations
// fill an area of RIZUVU_LIST_SIZE bytes with whole records and store the
// number of bytes used in *len. A member may be null when the backend does
// not offer that operation at all.
struct rizuvu_ops {
  const char *name;  // backend name, as rizuvu_type returns it
  int (*probe)(const char *ifname);  // non-zero when the backend serves ifname
  int (*mode)(const char *ifname, int *mode);  // RIZUVU_OPMODE_*
  int (*channel)(const char *ifname, int *channel);
  int (*frequency)(const char *ifname, int *mhz);
  int (*frequency_offset)(const char *ifname, int *mhz);
  int (*txpower)(const char *ifname, int *dbm);
  int (*txpower_offset)(const char *ifname, int *db);
  int (*bitrate)(const char *ifname, int *kbit);
  int (*signal)(const char *ifname, int *dbm);
  int (*noise)(const char *ifname, int *dbm);
  int (*quality)(const char *ifname, int *quality);
  int (*quality_max)(const char *ifname, int *quality_max);
  int (*mbssid_support)(const char *ifname, int *supported);
  int (*hwmodelist)(const char *ifname, int *modes);  // RIZUVU_HWMODE_* bits
  int (*htmodelist)(const char *ifname, int *modes);  // 1 << RIZUVU_HTMODE_*
  int (*ssid)(const char *ifname, char *ssid);        // RIZUVU_SSID_SIZE
  int (*bssid)(const char *ifname, char *mac);        // RIZUVU_MAC_TEXT_SIZE
  int (*country)(const char *ifname, char *code);     // RIZUVU_COUNTRY_SIZE
  int (*hardware_id)(const char *ifname, hardware_id_record *id);
  int (*hardware_name)(const char *ifname, char *name);  // RIZUVU_NAME_SIZE
  int (*encryption)(const char *ifname, crypto_record *crypto);
  int (*phyname)(const char *ifname, char *name);        // RIZUVU_NAME_SIZE
  int (*assoclist)(const char *ifname, char *buf, int *len);    // station_record
  int (*txpwrlist)(const char *ifname, char *buf, int *len);    // txpower_record
  int (*scanlist)(const char *ifname, char *buf, int *len);     // scan_record
  int (*freqlist)(const char *ifname, char *buf, int *len);     // frequency_record
  int (*countrylist)(const char *ifname, char *buf, int *len);  // country_record
  // Physical device of a wireless configuration section, into an area of
  // RIZUVU_LIST_SIZE bytes.
  int (*lookup_phy)(const char *section, char *phy);
};

// One row of RIZUVU_ISO3166_NAMES.
struct rizuvu_iso3166_name {
  uint16_t iso3166;  // the two letters, first letter in the high byte; 0 ends the table
  const char *name;  // English short name of the country
};

extern const char *const RIZUVU_OPMODE_NAMES[RIZUVU_OPMODE_COUNT];
extern const char *const RIZUVU_HTMODE_NAMES[RIZUVU_HTMODE_COUNT];
extern const rizuvu_iso3166_name RIZUVU_ISO3166_NAMES[];

// The backend serving the interface, or null.
const rizuvu_ops *rizuvu_backend(const char *ifname);
// The backend with that name ("sim", "nl80211"), or null.
const rizuvu_ops *rizuvu_backend_by_name(const char *name);
// The name of the backend serving the interface, or null.
const char *rizuvu_type(const char *ifname);
// Milliwatts of a power in dBm, truncated (0 below 0 dBm, INT_MAX when too
// large for an int).
int rizuvu_dbm2mw(int dbm);
// Non-zero when, since the first use or the last rizuvu_finish, a backend
// lost its way to the driver (nl80211 out of reach, an answer that broke
// off): operations failed that say nothing about the device. A request the
// driver refuses does not count.
int rizuvu_lost();
// Releases what the library holds (netlink socket, simulation data) and
// forgets what rizuvu_lost tells.
void rizuvu_finish();
