// Value formatters of rizuvu. Each returns a text in a static area of its
// own, valid until the same formatter runs again: a line that needs two
// results of one formatter copies the first before making the second.
#pragma once

#include <cstdint>

#include "rizuvu.h"

// Area sizes in bytes, terminator included. The channel, frequency and bit
// rate areas are larger (12, 16 and 20 bytes) so that no value is cut.
enum {
  DESCRIBE_MAC_SIZE = 18,
  DESCRIBE_AUTH_SUITES_SIZE = 64,
  DESCRIBE_CIPHERS_SIZE = 128,
  DESCRIBE_SSID_SIZE = 35,
  DESCRIBE_SIGNAL_SIZE = 10,
  DESCRIBE_NOISE_SIZE = 10,
  DESCRIBE_RATE_SIZE = 80,
  DESCRIBE_ENCRYPTION_SIZE = 512,
};

// The ssid operation of a backend.
using SsidOperation = int (*)(const char *ifname, char *ssid);

// "%02X:%02X:%02X:%02X:%02X:%02X"
const char *describe_mac(const uint8_t mac[6]);
// The SSID in double quotes, or "unknown" when the operation fails or
// delivers an empty SSID.
const char *describe_ssid(SsidOperation ssid, const char *ifname);
// "%d" for channels above 0, else "unknown".
const char *describe_channel(int channel);
// "%.3f GHz" for frequencies above 0 MHz, else "unknown".
const char *describe_frequency(int mhz);
// "%d dBm" unless 0, then "unknown".
const char *describe_signal(int dbm);
const char *describe_noise(int dbm);
// "%d.%d MBit/s" for rates above 0 kbit/s, else "unknown".
const char *describe_bitrate(int kbit);
// Bit rate with HT or VHT details, "unknown" for rate 0.
const char *describe_rate(const rate_record *rate);
// "PSK/SAE": the RIZUVU_KMGMT_* bits as words.
const char *describe_auth_suites(uint8_t suites);
// "TKIP, CCMP": the RIZUVU_CIPHER_* bits as words.
const char *describe_ciphers(uint8_t ciphers);
// One-line description of an encryption, "unknown" without a record.
const char *describe_encryption(const crypto_record *crypto);
// "802.11bgn": the RIZUVU_HWMODE_* bits, "unknown" for 0 or less.
const char *describe_hw_modes(int modes);
// The first mode of a station: "b", "g", "a", "n", "ac", "ad", "ax" or "?".
const char *describe_station_phy(uint8_t modes);
// "WPA2PSK", "SAE", "SAEPSKMIX", "WPAPSK" or "NONE".
const char *describe_station_security(uint8_t wpa_version, uint8_t suites);

// The channel text of a device: describe_channel of its channel, -1 when
// the operation fails.
const char *describe_device_channel(const rizuvu_ops *ops, const char *ifname);
// The noise text of a device: describe_noise of its noise, 0 when the
// operation fails.
const char *describe_device_noise(const rizuvu_ops *ops, const char *ifname);
// The bssid text of a device, "00:00:00:00:00:00" when the operation fails,
// in the caller's area of RIZUVU_MAC_TEXT_SIZE bytes.
const char *describe_device_bssid(const rizuvu_ops *ops, const char *ifname, char *area);
