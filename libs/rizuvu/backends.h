// The backends known to the library, for the lookups of backend.cc.
#pragma once

#include "rizuvu.h"

// The simulation backend, or null when RIZUVU_SIM names no usable file.
const rizuvu_ops *sim_backend();
void sim_backend_release();

// The Linux nl80211 backend.
const rizuvu_ops *nl80211_backend();
void nl80211_backend_release();
// Whether the kernel's nl80211 was out of reach since the last release.
bool nl80211_backend_lost();
