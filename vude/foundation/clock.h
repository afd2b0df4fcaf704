// Monotonic time with millisecond differences.
#pragma once

#include <cstdint>

// The longest time in whole seconds whose milliseconds still fit a signed
// 32-bit count: the limit of the time-out, retry and Retry-After waits.
constexpr int kMaxSeconds = 2147483;

struct TimeStamp {
  int32_t seconds;       // seconds of the monotonic clock
  int32_t microseconds;  // 0 to 999999
};

// Reads the monotonic clock; falls back to the wall clock when it fails.
TimeStamp clock_now();
// (newer - older) in milliseconds, truncated toward zero; differences
// beyond the 32-bit range (about 24.8 days) give its end.
int32_t clock_diff_ms(TimeStamp newer, TimeStamp older);
