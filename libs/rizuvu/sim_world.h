// The simulated wireless world that the "sim" backend serves: interfaces
// with their values and lists, read from the file named by RIZUVU_SIM
// (format: docs/rizuvu-sim.md).
#pragma once

#include <cstdint>

#include "plain_text.h"
#include "rizuvu.h"

// The operations of struct rizuvu_ops, as bit numbers of the fail and
// unsupported sets.
enum SimOp {
  SIM_MODE, SIM_CHANNEL, SIM_FREQUENCY, SIM_FREQUENCY_OFFSET, SIM_TXPOWER,
  SIM_TXPOWER_OFFSET, SIM_BITRATE, SIM_SIGNAL, SIM_NOISE, SIM_QUALITY,
  SIM_QUALITY_MAX, SIM_MBSSID_SUPPORT, SIM_HWMODELIST, SIM_HTMODELIST,
  SIM_SSID, SIM_BSSID, SIM_COUNTRY, SIM_HARDWARE_ID, SIM_HARDWARE_NAME,
  SIM_ENCRYPTION, SIM_PHYNAME, SIM_ASSOCLIST, SIM_TXPWRLIST, SIM_SCANLIST,
  SIM_FREQLIST, SIM_COUNTRYLIST, SIM_LOOKUP_PHY, SIM_OP_COUNT,
};

// The operation names, as the members of struct rizuvu_ops are called.
extern const char *const SIM_OP_NAMES[SIM_OP_COUNT];

// Scalar and text values of one interface; unset values are 0 or empty.
struct SimValues {
  int mode;              // RIZUVU_OPMODE_*
  int channel;
  int frequency;         // MHz
  int frequency_offset;  // MHz
  int txpower;           // dBm
  int txpower_offset;    // dB
  int bitrate;           // kbit/s
  int signal;            // dBm
  int noise;             // dBm
  int quality;
  int quality_max;
  int mbssid_support;    // 0 or 1
  int hwmodelist;        // RIZUVU_HWMODE_* bits
  int htmodelist;        // 1 << RIZUVU_HTMODE_* bits
  char ssid[RIZUVU_SSID_SIZE];
  char bssid[RIZUVU_MAC_TEXT_SIZE];  // "XX:XX:XX:XX:XX:XX", empty when unset
  char country[RIZUVU_COUNTRY_SIZE];
  char hardware_name[RIZUVU_NAME_SIZE];
  char phyname[RIZUVU_NAME_SIZE];
  hardware_id_record hardware_id;
  crypto_record encryption;
};

// One simulated interface.
struct SimInterface {
  Text name;
  SimValues values{};
  uint32_t failing = 0;  // 1 << SimOp of the operations that fail
  List<station_record> stations;
  List<scan_record> cells;
  List<txpower_record> txpowers;
  List<frequency_record> frequencies;
  List<country_record> countries;
};

// A [backend] phy line: the phy of a section of the wireless configuration.
struct SimPhy {
  Text section;
  Text phy;
};

// Everything one simulation file describes.
struct SimWorld {
  List<SimInterface> interfaces;
  List<SimPhy> phys;
  uint32_t failing = 0;      // 1 << SimOp failing on every interface
  uint32_t unsupported = 0;  // 1 << SimOp missing from the operation table
};

// Limits of a simulation file: its size, and the bytes of one line without
// its newline.
enum {
  SIM_FILE_LIMIT = 1048576,
  SIM_LINE_LIMIT = 8192,
};

// Parses the text of a simulation file into *world. Returns 0, or -1 with
// a message and the line number in *error ("out of memory" when memory ran
// out on the way).
int sim_parse(const Text &text, SimWorld *world, Text *error);
