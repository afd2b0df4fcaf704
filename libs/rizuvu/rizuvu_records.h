// Records that librizuvu delivers to its callers. The layouts are fixed
// byte for byte: programs walk list buffers by these sizes and offsets.
#pragma once

#include <cstddef>
#include <cstdint>

// Cipher bits of crypto_record::group_ciphers and ::pair_ciphers.
enum : uint8_t {
  RIZUVU_CIPHER_NONE = 1,
  RIZUVU_CIPHER_WEP40 = 2,
  RIZUVU_CIPHER_TKIP = 4,
  RIZUVU_CIPHER_WRAP = 8,
  RIZUVU_CIPHER_CCMP = 16,
  RIZUVU_CIPHER_WEP104 = 32,
  RIZUVU_CIPHER_AESOCB = 64,
  RIZUVU_CIPHER_CKIP = 128,
};

// Key management bits of crypto_record::auth_suites.
enum : uint8_t {
  RIZUVU_KMGMT_NONE = 1,
  RIZUVU_KMGMT_8021X = 2,
  RIZUVU_KMGMT_PSK = 4,
  RIZUVU_KMGMT_SAE = 8,
};

// Authentication algorithm bits of crypto_record::auth_algs.
enum : uint8_t {
  RIZUVU_AUTH_OPEN = 1,
  RIZUVU_AUTH_SHARED = 2,
};

// Hardware mode bits (hwmodelist, station_record::hwmodes).
enum : uint8_t {
  RIZUVU_HWMODE_A = 1,
  RIZUVU_HWMODE_B = 2,
  RIZUVU_HWMODE_G = 4,
  RIZUVU_HWMODE_N = 8,
  RIZUVU_HWMODE_AC = 16,
  RIZUVU_HWMODE_AD = 32,
  RIZUVU_HWMODE_AX = 64,
};

// Flags of rate_record::flags.
enum : uint8_t {
  RIZUVU_RATE_SHORT_GI = 1,
  RIZUVU_RATE_40MHZ = 2,
  RIZUVU_RATE_HT = 4,
  RIZUVU_RATE_VHT = 8,
  RIZUVU_RATE_HE = 16,
};

// Encryption of a network or a station.
struct crypto_record {
  uint8_t enabled;        // 0: no encryption at all
  uint8_t wpa_version;    // 0 none (WEP when auth_algs set), 1 WPA, 2 WPA2, 3 both
  uint8_t group_ciphers;  // RIZUVU_CIPHER_* bits
  uint8_t pair_ciphers;   // RIZUVU_CIPHER_* bits
  uint8_t auth_suites;    // RIZUVU_KMGMT_* bits
  uint8_t auth_algs;      // RIZUVU_AUTH_* bits
};

// A transmit or receive bit rate.
struct rate_record {
  uint32_t rate;   // kbit/s; 0 when unknown
  int8_t mcs;      // MCS index (HT and VHT rates)
  uint8_t flags;   // RIZUVU_RATE_* bits
  uint8_t mhz;     // channel width in MHz
  uint8_t nss;     // spatial streams (VHT rates), 0 when unknown
};

// One entry of the transmit power list.
struct txpower_record {
  uint8_t dbm;       // transmit power in dBm
  uint8_t reserved;  // always 0
  uint16_t mw;       // the same power in milliwatts
};

// One entry of the frequency list.
struct frequency_record {
  uint8_t channel;       // channel number
  uint8_t reserved1[3];  // always 0
  uint32_t mhz;          // centre frequency in MHz
  uint8_t restricted;    // 1 when the channel may not initiate radiation
  uint8_t reserved2[7];  // always 0
};

// One entry of the country list.
struct country_record {
  uint16_t iso3166;  // ISO-3166 alpha-2 code, first letter in the high byte
  char ccode[4];     // country code text of the driver, NUL-terminated
};

// One cell of the scan list.
struct scan_record {
  uint8_t bssid[6];
  char ssid[33];             // NUL-terminated, empty for hidden networks
  uint8_t reserved;          // always 0
  uint32_t mode;             // index into RIZUVU_OPMODE_NAMES
  uint8_t channel;
  uint8_t signal;            // dBm + 256
  uint8_t quality;
  uint8_t quality_max;
  crypto_record crypto;
  uint16_t wps_state;        // WPS configuration state, 0 without WPS
  char wps_model_name[32];   // NUL-terminated unless all 32 bytes are used
  char wps_device_name[32];  // NUL-terminated unless all 32 bytes are used
};

// One associated station.
struct station_record {
  uint8_t mac[6];
  uint8_t reserved1[6];       // always 0
  uint8_t hwmodes;            // RIZUVU_HWMODE_* bits the station uses
  crypto_record crypto;       // wpa_version and auth_suites of the station
  int8_t signal;              // dBm
  uint8_t reserved2;          // always 0
  int8_t noise;               // dBm
  uint8_t reserved3[2];       // always 0
  uint32_t inactive_ms;       // idle time
  uint32_t connected_s;       // time since association, seconds
  uint32_t rx_packets;        // received unicast packets
  uint32_t tx_packets;        // sent unicast packets
  uint32_t tx_retries;        // retransmitted packets
  uint32_t tx_failed;         // packets that could not be sent
  rate_record rx_rate;
  rate_record tx_rate;
  uint8_t reserved4[24];      // always 0
  uint64_t rx_kbytes;         // received unicast kilobytes
  uint64_t tx_kbytes;         // sent unicast kilobytes
  uint64_t rx_mc_kbytes;      // received multicast kilobytes
  uint64_t tx_mc_kbytes;      // sent multicast kilobytes
  uint32_t rx_mc_packets;     // received multicast packets
  uint32_t tx_mc_packets;     // sent multicast packets
  uint8_t reserved5[8];       // always 0
};

// Bus ids of the wireless hardware.
struct hardware_id_record {
  uint16_t vendor_id;
  uint16_t device_id;
  uint16_t subsystem_vendor_id;
  uint16_t subsystem_device_id;
};

static_assert(sizeof(crypto_record) == 6);
static_assert(offsetof(crypto_record, wpa_version) == 1);
static_assert(offsetof(crypto_record, group_ciphers) == 2);
static_assert(offsetof(crypto_record, pair_ciphers) == 3);
static_assert(offsetof(crypto_record, auth_suites) == 4);
static_assert(offsetof(crypto_record, auth_algs) == 5);

static_assert(sizeof(rate_record) == 8);
static_assert(offsetof(rate_record, mcs) == 4);
static_assert(offsetof(rate_record, flags) == 5);
static_assert(offsetof(rate_record, mhz) == 6);
static_assert(offsetof(rate_record, nss) == 7);

static_assert(sizeof(txpower_record) == 4);

static_assert(sizeof(frequency_record) == 16);
static_assert(offsetof(frequency_record, mhz) == 4);
static_assert(offsetof(frequency_record, restricted) == 8);

static_assert(sizeof(country_record) == 6);
static_assert(offsetof(country_record, ccode) == 2);

static_assert(sizeof(scan_record) == 120);
static_assert(offsetof(scan_record, ssid) == 6);
static_assert(offsetof(scan_record, mode) == 40);
static_assert(offsetof(scan_record, channel) == 44);
static_assert(offsetof(scan_record, signal) == 45);
static_assert(offsetof(scan_record, quality) == 46);
static_assert(offsetof(scan_record, quality_max) == 47);
static_assert(offsetof(scan_record, crypto) == 48);
static_assert(offsetof(scan_record, wps_state) == 54);
static_assert(offsetof(scan_record, wps_model_name) == 56);
static_assert(offsetof(scan_record, wps_device_name) == 88);

static_assert(sizeof(station_record) == 136);
static_assert(offsetof(station_record, hwmodes) == 12);
static_assert(offsetof(station_record, crypto) == 13);
static_assert(offsetof(station_record, signal) == 19);
static_assert(offsetof(station_record, noise) == 21);
static_assert(offsetof(station_record, inactive_ms) == 24);
static_assert(offsetof(station_record, rx_packets) == 32);
static_assert(offsetof(station_record, tx_packets) == 36);
static_assert(offsetof(station_record, rx_rate) == 48);
static_assert(offsetof(station_record, tx_rate) == 56);
static_assert(offsetof(station_record, rx_kbytes) == 88);
static_assert(offsetof(station_record, tx_kbytes) == 96);
static_assert(offsetof(station_record, rx_mc_kbytes) == 104);
static_assert(offsetof(station_record, tx_mc_kbytes) == 112);
static_assert(offsetof(station_record, rx_mc_packets) == 120);
static_assert(offsetof(station_record, tx_mc_packets) == 124);

static_assert(sizeof(hardware_id_record) == 8);
