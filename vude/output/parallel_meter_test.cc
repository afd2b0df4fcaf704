/*
 * Compares both formatters with exact texts, padding included, at values on or near the limits
 * where the unit or layout changes.
 */
#include "output/parallel_meter.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// 100000 is the first value in "k", 100000 >> 10 = 97, and 5.5M still prints as 5632k because it
// is below 10240000.
TEST(FormatSize, FiveColumnsWithUnits) {
  const int64_t M = int64_t(1) << 20, G = int64_t(1) << 30;
  struct {
    int64_t bytes;
    const char *text;
  } cases[] = {
      {0, "    0"},          {99999, "99999"},     {100000, "  97k"},
      {M * 11 / 2, "5632k"},
      {M * 41 / 2, "20.5M"},   {104857600, " 100M"}, {G * 150, " 150G"},
      {G * 15 / 2, "7680M"}, {G * 41 / 2, "20.5G"},   {(int64_t(1) << 40) * 20000, "  19P"},
  };
  for (auto &c : cases) {
    char out[6];
    format_size(c.bytes, out);
    EXPECT_STREQ(out, c.text) << c.bytes;
  }
}

// 100 hours and 1000 days are the first values of their layouts.
TEST(FormatDuration, EightColumns) {
  struct {
    int64_t seconds;
    const char *text;
  } cases[] = {
      {0, "--:--:--"},        {-5, "--:--:--"},       {59, " 0:00:59"},
      {3661, " 1:01:01"},     {3600 * 100, "  4d 04h"}, {86400 * 1000, "   1000d"},
  };
  for (auto &c : cases) {
    char out[9];
    format_duration(c.seconds, out);
    EXPECT_STREQ(out, c.text) << c.seconds;
  }
}

}  // namespace
