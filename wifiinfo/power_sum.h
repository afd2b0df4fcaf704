// Transmit power plus the backend's offset. Both are ints of the backend,
// so the sum is made in 64 bits, where it always fits.
#pragma once

#include <algorithm>
#include <climits>

inline long long power_with_offset(int dbm, int offset) {
  return static_cast<long long>(dbm) + offset;
}

// A sum as an int for rizuvu_dbm2mw, clamped to the int range; that keeps
// the milliwatts, which are 0 below 0 dBm and INT_MAX long before INT_MAX dBm.
inline int power_as_int(long long dbm) {
  return static_cast<int>(std::clamp<long long>(dbm, INT_MIN, INT_MAX));
}
