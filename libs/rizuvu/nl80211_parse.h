// Decoding of nl80211 answers into librizuvu values. Each function takes
// one generic netlink message as the kernel sends it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rizuvu.h"

struct nl_msg;

// What NL80211_CMD_GET_INTERFACE tells about an interface.
struct Nl80211Interface {
  int wiphy;             // phy index, -1 when not given
  int iftype;            // NL80211_IFTYPE_*, -1 when not given
  uint8_t mac[6];
  bool has_mac;
  char ssid[RIZUVU_SSID_SIZE];  // empty when not given
  int frequency;         // MHz, 0 when not given
  int txpower_mbm;       // transmit power in mBm
  bool has_txpower;
};

// One channel of a band.
struct Nl80211Channel {
  int mhz;
  bool disabled;
  bool restricted;   // no initiating radiation, or radar detection needed
  int max_power_mbm; // 0 when not given
};

// What NL80211_CMD_GET_WIPHY tells, gathered over the messages of a split
// dump.
struct Nl80211Wiphy {
  // Room for every band at once: mac80211_hwsim alone has 152 channels
  // (2.4, 5 and 6 GHz and 51 of S1G).
  enum { kMaxChannels = 256 };
  char name[RIZUVU_NAME_SIZE];  // phy name, empty when not given
  int hwmodes;                  // RIZUVU_HWMODE_* bits
  int htmodes;                  // 1 << RIZUVU_HTMODE_* bits
  bool multiple_ap;             // more than one AP interface at a time
  int channel_count;
  Nl80211Channel channels[kMaxChannels];
};

// One channel of NL80211_CMD_GET_SURVEY.
struct Nl80211Survey {
  int frequency;  // MHz
  bool in_use;
  int noise;      // dBm, 0 when not given
};

// The noise of an interface's channel, gathered over a survey dump: the
// entry marked in use, else the entry of the interface's frequency (many
// drivers mark none).
struct Nl80211Noise {
  int frequency;     // MHz of the interface's channel, 0 when not known
  int in_use;        // dBm, 0 when no entry in use had noise
  int on_frequency;  // dBm, 0 when no entry of that frequency had noise
};

void nl80211_add_survey(Nl80211Noise *noise, const Nl80211Survey &survey);
// dBm, 0 when unknown.
int nl80211_noise_of(const Nl80211Noise &noise);

// The channel number of a frequency in MHz, 0 when none.
int nl80211_channel_of(int mhz);

// The one hardware mode bit a station on a channel of mhz is shown with,
// from the mode bits its rates and capabilities show: the highest of n, ac
// and ax; without them b when set (a station without ERP rates), else the
// legacy mode of the band: g on 2.4 GHz, a on 5 and 6 GHz, ad on 60 GHz.
// 0 when none of that is known.
uint8_t nl80211_station_hwmode(uint8_t modes, int mhz);

// Operating mode (RIZUVU_OPMODE_*) of an NL80211_IFTYPE_*.
int nl80211_opmode_of(int iftype);

// Each returns 0, or -1 when the message is not the answer expected.
int nl80211_parse_interface(nl_msg *msg, Nl80211Interface *out);
// Adds what one message of a wiphy dump holds to *out (cleared by the caller).
int nl80211_parse_wiphy(nl_msg *msg, Nl80211Wiphy *out);
// The station's hardware mode bits are those of the kinds of its rates.
int nl80211_parse_station(nl_msg *msg, station_record *out);
int nl80211_parse_survey(nl_msg *msg, Nl80211Survey *out);
// The cell of one scan result; *associated tells whether the interface is
// associated with it.
int nl80211_parse_bss(nl_msg *msg, scan_record *out, bool *associated);
// The two letters of a regulatory domain answer.
int nl80211_parse_regdom(nl_msg *msg, char country[RIZUVU_COUNTRY_SIZE]);

// Fills SSID, encryption and WPS fields of a scan cell from 802.11
// information elements.
void nl80211_parse_ies(const uint8_t *ies, size_t len, scan_record *out);
