/*
 * Runs the query helpers and the record walk against fake operations with fixed results, so no
 * wireless device is needed. The list fake reports whatever length is in reported_len, so a test
 * sets that before calling query_list.
 */
#include "operations.h"

#include <gtest/gtest.h>

#include <cstring>

#include "list_walk.h"

namespace {

int reported_len = 0;
int fake_list(const char *, char *, int *len) {
  *len = reported_len;
  return 0;
}
int failing_list(const char *, char *, int *) { return -1; }

TEST(QueryList, LengthStaysInsideTheArea) {
  static char buf[RIZUVU_LIST_SIZE];
  int len = 1;
  const struct {
    int reported, used;
  } cases[] = {{408, 408}, {0, 0}, {-8, 0}, {RIZUVU_LIST_SIZE + 136, RIZUVU_LIST_SIZE}};
  // A reported -8 becomes 0 and a length 136 past the area is cut to its size; both still count as
  // success.
  for (const auto &c : cases) {
    reported_len = c.reported;
    ASSERT_TRUE(query_list(fake_list, "wlan0", buf, &len));
    EXPECT_EQ(len, c.used) << c.reported;
  }
  EXPECT_FALSE(query_list(failing_list, "wlan0", buf, &len));
  EXPECT_FALSE(query_list(nullptr, "wlan0", buf, &len));
}

TEST(WalkRecords, OnlyWholeRecords) {
  txpower_record records[3] = {{1, 0, 1}, {2, 0, 1}, {3, 0, 2}};
  char buf[sizeof records];
  std::memcpy(buf, records, sizeof records);
  int seen = 0;
  // The length is one byte short of three records, so seen goes 0, 1, 12; visiting the cut record
  // would make it 123.
  walk_records<txpower_record>(buf, static_cast<int>(sizeof records) - 1,
                               [&](const txpower_record &r) { seen = seen * 10 + r.dbm; });
  EXPECT_EQ(seen, 12);
}

int value_op(const char *, int *v) {
  *v = 42;
  return 0;
}
int failing_op(const char *, int *v) {
  *v = 7;  // written before failing: must not be taken
  return 1;
}

TEST(QueryInt, FallbackOnFailureOrMissingOperation) {
  EXPECT_EQ(query_int_or(value_op, "wlan0", -1), 42);
  EXPECT_EQ(query_int_or(failing_op, "wlan0", -1), -1);
  EXPECT_EQ(query_int_or(nullptr, "wlan0", 0), 0);
}

}  // namespace
