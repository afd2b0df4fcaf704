// The transmit power, frequency, country and HT mode reports.
#include <cstdio>
#include <cstring>

#include "describe.h"
#include "list_walk.h"
#include "power_sum.h"
#include "reports.h"

void report_txpower_list(const rizuvu_ops *ops, const char *ifname) {
  // The area holds records and not text, so it is given an alignment that a plain char array does
  // not guarantee.
  alignas(8) char buf[RIZUVU_LIST_SIZE];
  int len = 0;
  if (!query_list(ops->txpwrlist, ifname, buf, &len) || len == 0) {
    std::printf("No TX power information available\n");
    return;
  }
  // If the power can't be read, current is -1 and no entry of 0 dBm or more gets the mark.
  int current = query_int_or(ops->txpower, ifname, -1);
  int offset = query_int_or(ops->txpower_offset, ifname, 0);
  walk_records<txpower_record>(buf, len, [&](const txpower_record &r) {
    long long dbm = power_with_offset(r.dbm, offset);
    // The mark compares the raw power, because current has no offset added either. With offset 3
    // and current 20, the entry of 20 is marked and printed as 23 dBm.
    std::printf("%s%3lld dBm (%4d mW)\n", r.dbm == current ? "*" : " ", dbm,
                rizuvu_dbm2mw(power_as_int(dbm)));
  });
}

void report_frequency_list(const rizuvu_ops *ops, const char *ifname) {
  alignas(8) char buf[RIZUVU_LIST_SIZE];
  int len = 0;
  if (!query_list(ops->freqlist, ifname, buf, &len) || len == 0) {
    std::printf("No frequency information available\n");
    return;
  }
  // Channel numbers repeat across bands (6 GHz channel 1 and 2.4 GHz
  // channel 1): the current entry is the one of the current frequency, and
  // only a backend that does not know the frequency is matched by number.
  int current_mhz = query_int_or(ops->frequency, ifname, -1);
  int current = query_int_or(ops->channel, ifname, -1);
  walk_records<frequency_record>(buf, len, [&](const frequency_record &r) {
    bool in_use = current_mhz > 0 ? static_cast<int>(r.mhz) == current_mhz : r.channel == current;
    std::printf("%s %s (Channel %s)%s\n", in_use ? "*" : " ",
                describe_frequency(static_cast<int>(r.mhz)), describe_channel(r.channel),
                r.restricted ? " [restricted]" : "");
  });
}

void report_country_list(const rizuvu_ops *ops, const char *ifname) {
  alignas(8) char buf[RIZUVU_LIST_SIZE];
  int len = 0;
  // Only failure has a message here; an empty list prints nothing.
  if (!query_list(ops->countrylist, ifname, buf, &len)) {
    std::printf("No country code information available\n");
    return;
  }
  char current[RIZUVU_COUNTRY_SIZE];
  // The result can be ignored because a failed query leaves current as an empty string, which is
  // still fit to compare.
  query_text(ops->country, ifname, current, sizeof current);
  // The name table drives the outer loop and the whole list is walked again for each name, which
  // gives the output the table's order. An entry with code 0 ends the table.
  for (const rizuvu_iso3166_name *iso = RIZUVU_ISO3166_NAMES; iso->iso3166 != 0; iso++) {
    bool found = false;
    walk_records<country_record>(buf, len, [&](const country_record &r) {
      // The return leaves only this callback, so the walk goes on; found keeps a duplicate record
      // from printing a second line.
      if (found || r.iso3166 != iso->iso3166) return;
      found = true;
      // The precision keeps the read inside ccode even without a terminator. The number holds two
      // letters, high byte first: 0x4445 prints as DE.
      std::printf("%s %4.*s\t%c%c\n", std::strncmp(r.ccode, current, 2) == 0 ? "*" : " ",
                  static_cast<int>(sizeof r.ccode), r.ccode, iso->iso3166 >> 8,
                  iso->iso3166 & 0xff);
    });
  }
}

void report_ht_modes(const rizuvu_ops *ops, const char *ifname) {
  int modes = 0;
  if (!query_int(ops->htmodelist, ifname, &modes)) {
    std::printf("No HT mode information available\n");
    return;
  }
  // Each bit number is also the index of its name, so a mask of 3 prints names 0 and 1; a mask of
  // 0 leaves an empty line.
  for (int bit = 0; bit <= RIZUVU_HTMODE_VHT160; bit++)
    if (modes & (1 << bit)) std::printf("%s ", RIZUVU_HTMODE_NAMES[bit]);
  std::printf("\n");
}
