// The station table.
#include <cstdio>
#include <cstring>

#include "describe.h"
#include "list_walk.h"
#include "reports.h"

void report_station_table(const rizuvu_ops *ops, const char *ifname) {
  alignas(8) char buf[RIZUVU_LIST_SIZE];
  int len = 0;
  // Failure and an empty list get different messages, and both return before the header block is
  // printed.
  if (!query_list(ops->assoclist, ifname, buf, &len)) {
    std::printf("No information available\n");
    return;
  }
  if (len == 0) {
    std::printf("No station connected\n");
    return;
  }
  char bssid[RIZUVU_MAC_TEXT_SIZE];
  std::printf("ifname: %s\n", ifname);
  std::printf("ssid: %s\n", describe_ssid(ops->ssid, ifname));
  std::printf("bssid: %s\n", describe_device_bssid(ops, ifname, bssid));
  std::printf("channel: %s\n", describe_device_channel(ops, ifname));
  std::printf("noise: %s\n", describe_device_noise(ops, ifname));
  // Integer division counts whole records only, which matches the rows printed below, since
  // walk_records skips a cut record at the end.
  std::printf("stacount: %d\n", len / static_cast<int>(sizeof(station_record)));
  std::printf("CLIENT_MAC       |PHY|SECU|RSSI|NOISE|SNR|RX_RATE|RX_UC(pkt)|RX_UC(kbyte)|"
              "RX_MC(pkt)|RX_MC(kbyte)|TX_RATE|TX_UC(pkt)|TX_UC(kbyte)|TX_MC(pkt)|TX_MC(kbyte)|"
              "IDLE(ms)|MBAND\n");
  walk_records<station_record>(buf, len, [](const station_record &s) {
    // Both rates come from describe_rate: keep the first before the second.
    char rx_rate[DESCRIBE_RATE_SIZE];
    std::snprintf(rx_rate, sizeof rx_rate, "%s", describe_rate(&s.rx_rate));
    // The second describe_rate result can be passed directly because nothing overwrites it before
    // printf reads it. The SNR column is signal minus noise, so -60 and -95 give 35. The casts
    // give each counter the exact type its %d or %lld expects, which printf can't check or
    // convert. The last column, MBAND, is the constant 0 and does not come from the record.
    std::printf("%15s %3s %4s %4s %5s %3d %7s %10d %12lld %10d %12lld %7s %10d %12lld %10d "
                "%12lld %8d %d\n",
                describe_mac(s.mac), describe_station_phy(s.hwmodes),
                describe_station_security(s.crypto.wpa_version, s.crypto.auth_suites),
                describe_signal(s.signal), describe_noise(s.noise), s.signal - s.noise, rx_rate,
                static_cast<int32_t>(s.rx_packets), static_cast<long long>(s.rx_kbytes),
                static_cast<int32_t>(s.rx_mc_packets), static_cast<long long>(s.rx_mc_kbytes),
                describe_rate(&s.tx_rate), static_cast<int32_t>(s.tx_packets),
                static_cast<long long>(s.tx_kbytes), static_cast<int32_t>(s.tx_mc_packets),
                static_cast<long long>(s.tx_mc_kbytes), static_cast<int32_t>(s.inactive_ms), 0);
  });
}
