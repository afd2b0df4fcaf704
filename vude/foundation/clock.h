// Monotonic time with millisecond differences.
#pragma once

#include <cstdint>

struct TimeStamp {
  int32_t seconds;       // seconds of the monotonic clock
  int32_t microseconds;  // 0 to 999999
};

// Reads the monotonic clock; falls back to the wall clock when it fails.
TimeStamp clock_now();
// (newer - older) in milliseconds, truncated toward zero; differences
// beyond the 32-bit range (about 24.8 days) give its end.
int32_t clock_diff_ms(TimeStamp newer, TimeStamp older);
