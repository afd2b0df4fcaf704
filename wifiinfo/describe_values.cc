// Formatters of numbers, addresses, SSIDs and rates.
#include <cstdio>
#include <cstring>

#include "describe.h"
#include "operations.h"

namespace {

// Frequencies of 60 GHz channels and rates of 10 GBit/s and more need more
// than the 10 and 14 bytes that cover the common bands; these areas hold
// the text of any value.
char frequency_area[16];
// The largest int gives "2147483.6 MBit/s", which takes 17 bytes with its terminator.
char bitrate_area[20];

// Whole numbers only, and the tenth is cut off: 866700 splits into 866 and 700 / 100 = 7.
void format_bitrate(char *area, size_t size, uint32_t kbit) {
  std::snprintf(area, size, "%u.%u MBit/s", static_cast<unsigned>(kbit / 1000),
                static_cast<unsigned>((kbit % 1000) / 100));
}

// A value of 0 counts as no reading and leaves the area untouched.
const char *dbm_text(char *area, size_t size, int dbm) {
  if (dbm == 0) return "unknown";
  std::snprintf(area, size, "%d dBm", dbm);
  return area;
}

}  // namespace

const char *describe_mac(const uint8_t mac[6]) {
  static char area[DESCRIBE_MAC_SIZE];
  std::snprintf(area, sizeof area, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                mac[3], mac[4], mac[5]);
  return area;
}

const char *describe_ssid(SsidOperation ssid, const char *ifname) {
  static char area[DESCRIBE_SSID_SIZE];
  char text[RIZUVU_SSID_SIZE];
  // An operation can succeed and still deliver an empty name, so both cases are tested. A full
  // name of 32 characters fits the area exactly with two quotes and the terminator.
  if (!query_text(ssid, ifname, text, sizeof text) || text[0] == '\0') return "unknown";
  std::snprintf(area, sizeof area, "\"%s\"", text);
  return area;
}

const char *describe_channel(int channel) {
  static char area[12];  // any int, not only the channel numbers in use
  if (channel <= 0) return "unknown";
  std::snprintf(area, sizeof area, "%d", channel);
  return area;
}

const char *describe_frequency(int mhz) {
  if (mhz <= 0) return "unknown";
  // The largest int becomes 2147483648 as a float, and "2147483.648 GHz" with its terminator fills
  // all 16 bytes.
  std::snprintf(frequency_area, sizeof frequency_area, "%.3f GHz",
                static_cast<float>(mhz) / 1000.0);
  return frequency_area;
}

const char *describe_signal(int dbm) {
  static char area[DESCRIBE_SIGNAL_SIZE];
  return dbm_text(area, sizeof area, dbm);
}

const char *describe_noise(int dbm) {
  // Separate from the area of describe_signal(), so one line can print signal and noise without
  // copying either.
  static char area[DESCRIBE_NOISE_SIZE];
  return dbm_text(area, sizeof area, dbm);
}

const char *describe_bitrate(int kbit) {
  if (kbit <= 0) return "unknown";
  format_bitrate(bitrate_area, sizeof bitrate_area, static_cast<uint32_t>(kbit));
  return bitrate_area;
}

const char *describe_rate(const rate_record *rate) {
  static char area[DESCRIBE_RATE_SIZE];
  if (rate->rate == 0) return "unknown";
  format_bitrate(area, sizeof area, rate->rate);
  size_t used = std::strlen(area);
  // HT is tested first, so a record with both flags gets the HT text, which has no stream count.
  if (rate->flags & RIZUVU_RATE_HT) {
    std::snprintf(area + used, sizeof area - used, ", MCS %d, %dMHz", rate->mcs, rate->mhz);
  } else if (rate->flags & RIZUVU_RATE_VHT) {
    used += std::snprintf(area + used, sizeof area - used, ", VHT-MCS %d, %dMHz", rate->mcs,
                          rate->mhz);
    // used may exceed the area if the text was cut, and the size passed below would then wrap
    // around.
    if (rate->nss != 0 && used < sizeof area)
      std::snprintf(area + used, sizeof area - used, ", VHT-NSS %d", rate->nss);
  }
  return area;
}

const char *describe_device_channel(const rizuvu_ops *ops, const char *ifname) {
  // The fallback of -1 is no valid channel, so a failed query is printed as "unknown".
  return describe_channel(query_int_or(ops->channel, ifname, -1));
}

const char *describe_device_noise(const rizuvu_ops *ops, const char *ifname) {
  // Here the fallback is 0, because describe_noise() treats negative values as real readings.
  return describe_noise(query_int_or(ops->noise, ifname, 0));
}

const char *describe_device_bssid(const rizuvu_ops *ops, const char *ifname, char *area) {
  // A failed query leaves the area cleared. The replacement needs 18 bytes with its terminator.
  if (!query_text(ops->bssid, ifname, area, RIZUVU_MAC_TEXT_SIZE))
    std::strcpy(area, "00:00:00:00:00:00");
  return area;
}
