// The scan report.
#include <cstdio>

#include "describe.h"
#include "list_walk.h"
#include "reports.h"

void report_scan(ListOperation scanlist, const char *ifname) {
  alignas(8) char buf[RIZUVU_LIST_SIZE];
  int len = 0;
  if (!query_list(scanlist, ifname, buf, &len)) {
    std::printf("Scanning not possible\n\n");
    return;
  }
  if (len == 0) {
    std::printf("No scan results\n\n");
    return;
  }
  int number = 0;
  // number is captured by reference and raised before printing, so cells count from 01 in list
  // order.
  walk_records<scan_record>(buf, len, [&](const scan_record &r) {
    std::printf("Cell %02d - Address: %s\n", ++number, describe_mac(r.bssid));
    if (r.ssid[0] != '\0')
      std::printf("          ESSID: \"%.*s\"\n", static_cast<int>(sizeof r.ssid - 1), r.ssid);
    else
      std::printf("          ESSID: unknown\n");
    // The mode is limited before it indexes the name table; values past the end show as the
    // unknown mode.
    uint32_t mode = r.mode < RIZUVU_OPMODE_COUNT ? r.mode : uint32_t{RIZUVU_OPMODE_UNKNOWN};
    std::printf("          Mode: %s  Channel: %s\n", RIZUVU_OPMODE_NAMES[mode],
                describe_channel(r.channel));
    // The stored signal is shifted down by 256, so 206 is described as -50.
    std::printf("          Signal: %s  Quality: %d/%d\n", describe_signal(r.signal - 256),
                r.quality, r.quality_max);
    std::printf("          Encryption: %s\n", describe_encryption(&r.crypto));
    std::printf("          WPS State: %d\n", r.wps_state);
    // The precision bounds the read to the field, so a name that fills it without a terminator
    // prints correctly.
    std::printf("          WPS Model Name: %.*s\n", static_cast<int>(sizeof r.wps_model_name),
                r.wps_model_name);
    std::printf("          WPS Device Name: %.*s\n\n", static_cast<int>(sizeof r.wps_device_name),
                r.wps_device_name);
  });
}
