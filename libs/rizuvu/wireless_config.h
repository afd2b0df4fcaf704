// The phy of a section of the router's wireless configuration
// (/etc/config/wireless, through UCI; $UCI_CONFDIR/wireless when set).
#pragma once

#include <cstddef>

// Writes the name of the phy of the wifi-device section `section` into phy
// (size bytes). The first of the section's options path, macaddr and phy
// decides: path names the phy's device below /sys/devices, macaddr the
// phy's address (in any case), phy the phy itself. Returns 0, or -1 when
// there is no such section, it has none of the options, or no phy in
// /sys/class/ieee80211 matches.
int wireless_section_phy(const char *section, char *phy, size_t size);
