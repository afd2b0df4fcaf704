// The info report.
#include <cstdio>

#include "describe.h"
#include "power_sum.h"
#include "reports.h"

namespace {

// Both bounds are checked because the backend's int is used as an array index; a value outside the
// table takes the name of the unknown mode.
const char *opmode_name(int mode) {
  if (mode < 0 || mode >= RIZUVU_OPMODE_COUNT) mode = RIZUVU_OPMODE_UNKNOWN;
  return RIZUVU_OPMODE_NAMES[mode];
}

// "%d", or "unknown" when the operation fails or the value is negative.
const char *count_text(char *area, size_t size, IntOperation op, const char *ifname) {
  int v;
  // The order matters: v is set only when query_int succeeds, so it must not be read before that.
  // On "unknown" the area stays unwritten, so callers have to print the returned pointer and not
  // the area.
  if (!query_int(op, ifname, &v) || v < 0) return "unknown";
  std::snprintf(area, size, "%d", v);
  return area;
}

const char *txpower_text(char *area, size_t size, const rizuvu_ops *ops, const char *ifname) {
  int dbm;
  if (!query_int(ops->txpower, ifname, &dbm)) return "unknown";
  // A missing or failing offset counts as 0, so the power is still shown. Power 20 with offset 3
  // gives "23 dBm"; power 2 with offset -5 sums to -3 and gives "unknown", while a sum of 0 is
  // printed.
  long long sum = power_with_offset(dbm, query_int_or(ops->txpower_offset, ifname, 0));
  if (sum < 0) return "unknown";
  std::snprintf(area, size, "%lld dBm", sum);
  return area;
}

const char *encryption_text(const rizuvu_ops *ops, const char *ifname) {
  crypto_record crypto{};
  // The operation fills a record and not an int, so the null check and the status check of
  // query_int are repeated here. The record is local, so the returned text must not point into it.
  if (ops->encryption == nullptr || ops->encryption(ifname, &crypto) != 0) return "unknown";
  return describe_encryption(&crypto);
}

const char *hardware_id_text(char *area, size_t size, const rizuvu_ops *ops, const char *ifname) {
  hardware_id_record id{};
  if (ops->hardware_id == nullptr || ops->hardware_id(ifname, &id) != 0) return "unknown";
  // Each id is padded to at least four hex digits, so 0x1B appears as 001B.
  std::snprintf(area, size, "%04X:%04X %04X:%04X", id.vendor_id, id.device_id,
                id.subsystem_vendor_id, id.subsystem_device_id);
  return area;
}

const char *text_or(char *area, int size, TextOperation op, const char *ifname,
                    const char *fallback) {
  // Returns one of the two pointers without copying, so the area must live until the text is
  // printed.
  return query_text(op, ifname, area, size) ? area : fallback;
}

const char *txpower_offset_text(char *area, size_t size, const rizuvu_ops *ops,
                                const char *ifname) {
  int db;
  if (!query_int(ops->txpower_offset, ifname, &db)) return "unknown";
  // Zero is a valid answer meaning no offset and is kept apart from a failed query, which gives
  // "unknown". Negative offsets keep their sign, as in "-3 dB".
  if (db == 0) return "none";
  std::snprintf(area, size, "%d dB", db);
  return area;
}

const char *frequency_offset_text(char *area, size_t size, const rizuvu_ops *ops,
                                  const char *ifname) {
  int mhz;
  if (!query_int(ops->frequency_offset, ifname, &mhz)) return "unknown";
  if (mhz == 0) return "none";
  // The value is divided by 1000 and shown with three decimals, so 5 gives "0.005 GHz".
  std::snprintf(area, size, "%.3f GHz", static_cast<float>(mhz) / 1000.0);
  return area;
}

const char *mbssid_text(const rizuvu_ops *ops, const char *ifname) {
  int supported;
  // A failed query reads as "no" here, not as "unknown"; any nonzero value means "yes".
  if (!query_int(ops->mbssid_support, ifname, &supported)) return "no";
  return supported ? "yes" : "no";
}

}  // namespace

void report_info(const rizuvu_ops *ops, const char *ifname) {
  char bssid[RIZUVU_MAC_TEXT_SIZE];
  // Each text has its own area because one printf can take several of them at once; with a shared
  // area, quality and quality_max would show the same number.
  char power[32], quality[16], quality_max[16], hwid[32], offset[32], freq_offset[32];
  char hardware_name[RIZUVU_NAME_SIZE], phyname[RIZUVU_NAME_SIZE];
  const char *type = rizuvu_type(ifname);

  std::printf("%-9s ESSID: %s\n", ifname, describe_ssid(ops->ssid, ifname));
  std::printf("          Access Point: %s\n", describe_device_bssid(ops, ifname, bssid));
  // A failed mode query falls back to index 0 of the name table, not to the unknown mode; a failed
  // frequency query passes -1 on to describe_frequency.
  std::printf("          Mode: %s  Channel: %s (%s)\n",
              opmode_name(query_int_or(ops->mode, ifname, 0)),
              describe_device_channel(ops, ifname),
              describe_frequency(query_int_or(ops->frequency, ifname, -1)));
  std::printf("          Tx-Power: %s  Link Quality: %s/%s\n",
              txpower_text(power, sizeof power, ops, ifname),
              count_text(quality, sizeof quality, ops->quality, ifname),
              count_text(quality_max, sizeof quality_max, ops->quality_max, ifname));
  std::printf("          Signal: %s  Noise: %s\n",
              describe_signal(query_int_or(ops->signal, ifname, 0)),
              describe_device_noise(ops, ifname));
  std::printf("          Bit Rate: %s\n", describe_bitrate(query_int_or(ops->bitrate, ifname, -1)));
  std::printf("          Encryption: %s\n", encryption_text(ops, ifname));
  // rizuvu_type may return null, which must not reach %s.
  std::printf("          Type: %s  HW Mode(s): %s\n", type != nullptr ? type : "unknown",
              describe_hw_modes(query_int_or(ops->hwmodelist, ifname, -1)));
  std::printf("          Hardware: %s [%s]\n", hardware_id_text(hwid, sizeof hwid, ops, ifname),
              text_or(hardware_name, sizeof hardware_name, ops->hardware_name, ifname,
                      "unknown"));
  std::printf("          TX power offset: %s\n",
              txpower_offset_text(offset, sizeof offset, ops, ifname));
  std::printf("          Frequency offset: %s\n",
              frequency_offset_text(freq_offset, sizeof freq_offset, ops, ifname));
  std::printf("          Supports VAPs: %s  PHY name: %s\n", mbssid_text(ops, ifname),
              text_or(phyname, sizeof phyname, ops->phyname, ifname, "?"));
}
