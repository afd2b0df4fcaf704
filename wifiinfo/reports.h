// Report printers of rizuvu: each calls the backend operations it needs for
// one interface and prints to standard output.
#pragma once

#include "operations.h"
#include "rizuvu.h"

// The twelve-line overview of an interface.
void report_info(const rizuvu_ops *ops, const char *ifname);
// The cells of a scan, through the backend's scanlist operation.
void report_scan(ListOperation scanlist, const char *ifname);
// Transmit powers, the current one marked with "*".
void report_txpower_list(const rizuvu_ops *ops, const char *ifname);
// Frequencies, the current channel marked with "*".
void report_frequency_list(const rizuvu_ops *ops, const char *ifname);
// Country codes in the order of RIZUVU_ISO3166_NAMES, the current one marked.
void report_country_list(const rizuvu_ops *ops, const char *ifname);
// The names of the supported HT modes on one line.
void report_ht_modes(const rizuvu_ops *ops, const char *ifname);
// Header block and one line per associated station.
void report_station_table(const rizuvu_ops *ops, const char *ifname);
// The physical device of a wireless configuration section; messages go to
// standard error.
void report_phy_name(const rizuvu_ops *ops, const char *section);
