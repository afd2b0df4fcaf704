#include "log_limit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kPipe[] = "pipe: %s\n";
const char kAccept[] = "limit %u\n";

constexpr gint64 kMs = 1000;

// One message or one look at the counts, at a time in milliseconds; what
// it prints.
struct Step {
  gint64 at_ms;
  const char *kind;  // nullptr: log_limit_due at that time
  const char *text;
  std::vector<std::string> printed;
};

std::vector<std::string> run_step(log_limit *l, const Step &s) {
  std::vector<std::string> out;
  gint64 now = 5000 * kMs + s.at_ms * kMs;
  if (s.kind != nullptr) {
    char *line = log_limit_take(l, s.kind, false, s.text, now);
    if (line != nullptr) out.push_back(line);
    g_free(line);
    return out;
  }
  GArray *lines = g_array_new(FALSE, FALSE, sizeof(log_limit_line));
  log_limit_due(l, now, false, lines);
  for (guint i = 0; i < lines->len; ++i) {
    out.push_back(g_array_index(lines, log_limit_line, i).text);
    g_free(g_array_index(lines, log_limit_line, i).text);
  }
  g_array_free(lines, TRUE);
  return out;
}

void run_steps(const std::vector<Step> &steps) {
  log_limit l = {};
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(run_step(&l, steps[i]), steps[i].printed) << "step " << i;
  log_limit_reset(&l);
}

TEST(LogLimit, AFloodIsOneLineASecondWithItsCount) {
  run_steps({
      {0, kPipe, "pipe: EMFILE\n", {"pipe: EMFILE\n"}},
      {10, kPipe, "pipe: EMFILE\n", {}},
      {20, kPipe, "pipe: ENFILE\n", {}},
      {500, nullptr, nullptr, {}},  // not a second yet
      // The last one held back, with the number held back.
      {1000, nullptr, nullptr, {"pipe: ENFILE (2 times)\n"}},
      {1100, kPipe, "pipe: EMFILE\n", {}},
      {1999, nullptr, nullptr, {}},
      {2000, nullptr, nullptr, {"pipe: EMFILE (1 time)\n"}},
      // Quiet since: the next is printed at once, as the first was.
      {3500, nullptr, nullptr, {}},
      {3600, kPipe, "pipe: EMFILE\n", {"pipe: EMFILE\n"}},
  });
}

TEST(LogLimit, KindsAreCountedApart) {
  run_steps({
      {0, kPipe, "pipe: EMFILE\n", {"pipe: EMFILE\n"}},
      {1, kAccept, "limit 3\n", {"limit 3\n"}},
      {2, kAccept, "limit 1\n", {}},
      {3, kPipe, "pipe: EMFILE\n", {}},
      {4, kPipe, "pipe: EMFILE\n", {}},
      {1002, nullptr, nullptr, {"pipe: EMFILE (2 times)\n", "limit 1 (1 time)\n"}},
  });
}

TEST(LogLimit, CountsNotLookedAtInTimeGoOutWithTheNextMessage) {
  run_steps({
      {0, kPipe, "pipe: a\n", {"pipe: a\n"}},
      {300, kPipe, "pipe: b\n", {}},
      {1400, kPipe, "pipe: c\n", {"pipe: c (2 times)\n"}},
      {1500, kPipe, "pipe: d\n", {}},
  });
}

TEST(LogLimit, EveryCountIsPrintedAtTheEnd) {
  log_limit l = {};
  char *first = log_limit_take(&l, kPipe, true, "pipe: x\n", 10 * kMs);
  EXPECT_STREQ(first, "pipe: x\n");
  g_free(first);
  EXPECT_EQ(log_limit_take(&l, kPipe, true, "pipe: x\n", 20 * kMs), nullptr);
  GArray *lines = g_array_new(FALSE, FALSE, sizeof(log_limit_line));
  EXPECT_TRUE(log_limit_due(&l, 30 * kMs, false, lines));
  EXPECT_EQ(lines->len, 0u);
  EXPECT_FALSE(log_limit_due(&l, 30 * kMs, true, lines));
  ASSERT_EQ(lines->len, 1u);
  EXPECT_TRUE(g_array_index(lines, log_limit_line, 0).to_syslog);
  EXPECT_STREQ(g_array_index(lines, log_limit_line, 0).text, "pipe: x (1 time)\n");
  g_free(g_array_index(lines, log_limit_line, 0).text);
  g_array_free(lines, TRUE);
  log_limit_reset(&l);
}

TEST(LogLimit, KindsBeyondTheSlotsAreNeverHeldBack) {
  log_limit l = {};
  static char kinds[LOG_LIMIT_SLOTS + 1][4];
  for (guint i = 0; i <= LOG_LIMIT_SLOTS; ++i) g_free(log_limit_take(&l, kinds[i], false, "m\n", kMs));
  for (int i = 0; i < 3; ++i) {
    char *line = log_limit_take(&l, kinds[LOG_LIMIT_SLOTS], false, "m\n", 2 * kMs);
    EXPECT_STREQ(line, "m\n");
    g_free(line);
  }
  EXPECT_EQ(log_limit_take(&l, kinds[0], false, "m\n", 2 * kMs), nullptr);
  log_limit_reset(&l);
}

}  // namespace
