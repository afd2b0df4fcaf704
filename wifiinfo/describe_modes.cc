// Formatters of hardware mode bit sets.
#include <cstdio>

#include "describe.h"

const char *describe_hw_modes(int modes) {
  // The longest text, "802.11abgn/ac/ad/ax", takes 19 characters and the terminator.
  static char area[32];
  if (modes <= 0) return "unknown";
  std::snprintf(area, sizeof area, "802.11%s%s%s%s%s%s%s", (modes & RIZUVU_HWMODE_A) ? "a" : "",
                (modes & RIZUVU_HWMODE_B) ? "b" : "", (modes & RIZUVU_HWMODE_G) ? "g" : "",
                (modes & RIZUVU_HWMODE_N) ? "n" : "", (modes & RIZUVU_HWMODE_AC) ? "/ac" : "",
                (modes & RIZUVU_HWMODE_AD) ? "/ad" : "", (modes & RIZUVU_HWMODE_AX) ? "/ax" : "");
  return area;
}

const char *describe_station_phy(uint8_t modes) {
  // The first match wins, so the order of this table is the result: b, g and n together give "b",
  // a and n give "a". The names are literals, so a result stays valid after later calls.
  static const struct {
    uint8_t bit;
    const char *name;
  } order[] = {
      {RIZUVU_HWMODE_B, "b"},   {RIZUVU_HWMODE_G, "g"},   {RIZUVU_HWMODE_A, "a"},
      {RIZUVU_HWMODE_N, "n"},   {RIZUVU_HWMODE_AC, "ac"}, {RIZUVU_HWMODE_AD, "ad"},
      {RIZUVU_HWMODE_AX, "ax"},
  };
  for (const auto &o : order)
    if (modes & o.bit) return o.name;
  return "?";
}
