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
