#include "guards.h"

#include <gtest/gtest.h>

namespace {

TEST(FreeMemory, IsMemFreePlusCachedMinusShmem) {
  struct Case {
    const char *line;
    int free_kb;
  };
  const Case cases[] = {
      {"3000 6000 500\n", 8500},
      {"3000 6000 1500 0 0 0\n", 7500},  // further Shmem lines are not used
      {"100 0 500\n", 0},                // negative counts as nothing free
      {"4294967295 1 0\n", 0},           // 32-bit arithmetic wraps to 0
      {"2147483647 1 0\n", 0},           // wraps negative
      {"", 0},
      {"\n", 0},
      {"3000 6000\n", 0},                // fewer than three numbers
      {"abc 1 2\n", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(free_memory_from_line(c.line), c.free_kb);
  }
}

}  // namespace

namespace {

// What one process-count guard may kill, by when the other starts happened.
TEST(StartRegistry, GuardSparesOnlyStartsEndedAfterItBegan) {
  guint64 before = start_begin();
  start_end(before, 101);  // started before the guard: an old process
  guint64 token = guard_begin();
  guint64 during = start_begin();
  start_end(during, 102);  // started while the guard ran
  guint64 failed = start_begin();
  start_end(failed, 0);    // nothing started
  pid_t pids[] = {101, 102, 103};
  guard_spare(token, pids, 3);
  EXPECT_EQ(pids[0], 101);
  EXPECT_EQ(pids[1], 0);
  EXPECT_EQ(pids[2], 103);
  guard_end(token);

  // A later guard spares only what started during its own run.
  guint64 next = guard_begin();
  pid_t again[] = {102};
  guard_spare(next, again, 1);
  EXPECT_EQ(again[0], 102);
  guard_end(next);
}

TEST(StartRegistry, GuardWaitsForStartsInFlight) {
  guint64 token = guard_begin();
  guint64 ticket = start_begin();
  pid_t pids[] = {201, 202};
  // The start in flight records its program while the guard waits.
  GThread *worker = g_thread_new("start", [](gpointer data) -> gpointer {
    g_usleep(100000);
    start_end(*static_cast<guint64 *>(data), 202);
    return nullptr;
  }, &ticket);
  guard_spare(token, pids, 2);
  g_thread_join(worker);
  EXPECT_EQ(pids[0], 201);
  EXPECT_EQ(pids[1], 0);
  guard_end(token);
}

}  // namespace
