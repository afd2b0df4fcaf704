#include "foundation/clock.h"

#include <sys/time.h>
#include <time.h>

TimeStamp clock_now() {
  TimeStamp now;
  struct timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) == 0) {
    now.seconds = static_cast<int32_t>(ts.tv_sec);
    now.microseconds = static_cast<int32_t>(ts.tv_nsec / 1000);
  } else {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    now.seconds = static_cast<int32_t>(tv.tv_sec);
    now.microseconds = static_cast<int32_t>(tv.tv_usec);
  }
  return now;
}

int32_t clock_diff_ms(TimeStamp newer, TimeStamp older) {
  // In 64 bits: 32 hold the milliseconds of only 24 days, less than a long
  // retry series or download on a router. Beyond that the result stays at
  // the largest value instead of turning negative.
  int64_t ms = (static_cast<int64_t>(newer.seconds) - older.seconds) * 1000 +
               (newer.microseconds - older.microseconds) / 1000;
  if (ms > INT32_MAX)
    return INT32_MAX;
  if (ms < INT32_MIN)
    return INT32_MIN;
  return static_cast<int32_t>(ms);
}
