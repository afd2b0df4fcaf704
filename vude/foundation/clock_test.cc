/*
 * Checks the millisecond difference of two time stamps, for its rounding and for its limits.
 */
#include "foundation/clock.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

TEST(ClockDiff, MillisecondsTruncateTowardZero) {
  EXPECT_EQ(clock_diff_ms({10, 999999}, {9, 0}), 1999);
  // -1 * 1000 plus -999999 / 1000, which is -999, gives -1999.
  EXPECT_EQ(clock_diff_ms({9, 0}, {10, 999999}), -1999);
}

TEST(ClockDiff, LongSpansStayAtTheEndOfTheRange) {
  // 30 days, as a retry series with --retry-max-time can take.
  EXPECT_EQ(clock_diff_ms({30 * 86400, 0}, {0, 0}), INT32_MAX);
  EXPECT_EQ(clock_diff_ms({0, 0}, {30 * 86400, 0}), INT32_MIN);
  // Exactly 2147483647 ms, reached without clamping.
  EXPECT_EQ(clock_diff_ms({2147483, 647000}, {0, 0}), INT32_MAX);
}

}  // namespace
