#include "foundation/rate_gate.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

TimeStamp at_ms(int64_t ms) {
  return {static_cast<int32_t>(1000 + ms / 1000), static_cast<int32_t>(ms % 1000 * 1000)};
}

TEST(RateGate, WithoutLimitEverythingPasses) {
  RateGate gate;
  rate_gate_reset(&gate, 0);
  EXPECT_TRUE(rate_gate_admit(&gate, INT64_MAX / 2, at_ms(0)));
  EXPECT_EQ(rate_gate_wait_ms(&gate, at_ms(0)), -1);
}

TEST(RateGate, BytesWaitUntilTheLimitCoversHalfOfThem) {
  RateGate gate;
  rate_gate_reset(&gate, 1000);
  // Even the first bytes wait for their share: a burst at the start is what
  // the limit is there to stop.
  EXPECT_FALSE(rate_gate_admit(&gate, 500, at_ms(0)));
  EXPECT_EQ(rate_gate_wait_ms(&gate, at_ms(200)), 50);
  EXPECT_FALSE(rate_gate_admit(&gate, 500, at_ms(249)));
  EXPECT_TRUE(rate_gate_admit(&gate, 500, at_ms(250)));
  EXPECT_EQ(rate_gate_wait_ms(&gate, at_ms(250)), -1);
  // 500 passed, 1000 more: due when 1000 are covered.
  EXPECT_FALSE(rate_gate_admit(&gate, 1000, at_ms(600)));
  EXPECT_EQ(rate_gate_wait_ms(&gate, at_ms(600)), 400);
  EXPECT_TRUE(rate_gate_admit(&gate, 1000, at_ms(1000)));
  // A piece of two seconds' worth keeps the average: it passes a second
  // after the limit covered all that came before it.
  EXPECT_FALSE(rate_gate_admit(&gate, 2000, at_ms(2000)));
  EXPECT_EQ(rate_gate_wait_ms(&gate, at_ms(2000)), 500);
}

TEST(RateGate, TotalsAlreadyPassedGoThroughAtOnce) {
  // One piece received is written in several calls once decoded: all of
  // them carry the same total.
  RateGate gate;
  rate_gate_reset(&gate, 1000);
  EXPECT_FALSE(rate_gate_admit_total(&gate, 2000, at_ms(0)));
  EXPECT_TRUE(rate_gate_admit_total(&gate, 2000, at_ms(2000)));
  EXPECT_TRUE(rate_gate_admit_total(&gate, 2000, at_ms(2001)));
  EXPECT_FALSE(rate_gate_admit_total(&gate, 2100, at_ms(2001)));
}

TEST(RateGate, TimeLostToASlowPeerIsNotMadeUpInABurst) {
  RateGate gate;
  rate_gate_reset(&gate, 1000);
  EXPECT_FALSE(rate_gate_admit(&gate, 100, at_ms(0)));
  EXPECT_TRUE(rate_gate_admit(&gate, 100, at_ms(100)));
  // Nothing came for five seconds; then a whole second's worth passes, but
  // the next second's worth waits for its own second (less the little that
  // covers late wake-ups).
  EXPECT_TRUE(rate_gate_admit(&gate, 1000, at_ms(5000)));
  EXPECT_FALSE(rate_gate_admit(&gate, 1000, at_ms(5000)));
  EXPECT_EQ(rate_gate_wait_ms(&gate, at_ms(5000)), 1000 - kRateCatchUpMs);
}

TEST(RateGate, ARefundGivesBackWhatAShortReadDidNotUse) {
  RateGate gate;
  rate_gate_reset(&gate, 1000);
  EXPECT_FALSE(rate_gate_admit(&gate, 1000, at_ms(0)));
  EXPECT_TRUE(rate_gate_admit(&gate, 1000, at_ms(500)));
  rate_gate_refund(&gate, 600);
  // 400 passed: 600 more are due at 700 ms, not at 1300 ms.
  EXPECT_FALSE(rate_gate_admit(&gate, 600, at_ms(500)));
  EXPECT_EQ(rate_gate_wait_ms(&gate, at_ms(500)), 200);
  EXPECT_TRUE(rate_gate_admit(&gate, 600, at_ms(700)));
}

TEST(RateGate, HugeCountsAndLimitsDoNotOverflow) {
  RateGate gate;
  rate_gate_reset(&gate, 1);
  EXPECT_FALSE(rate_gate_admit(&gate, INT64_MAX / 2, at_ms(0)));
  EXPECT_GT(rate_gate_wait_ms(&gate, at_ms(0)), int64_t{1} << 60);
  // Above 4 GiB a second: a few megabytes pass at once.
  rate_gate_reset(&gate, (int64_t{4} << 30) + 1);
  EXPECT_FALSE(rate_gate_admit(&gate, 16 << 20, at_ms(0)));
  EXPECT_TRUE(rate_gate_admit(&gate, 16 << 20, at_ms(2)));
}

}  // namespace
