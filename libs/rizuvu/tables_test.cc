/*
 * Checks the order and termination of the country table, samples of the mode name tables, and the
 * rounding and overflow of the dBm conversion.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "rizuvu.h"

namespace {

TEST(Tables, Iso3166IsOrderedUniqueAndTerminated) {
  const rizuvu_iso3166_name *row = RIZUVU_ISO3166_NAMES;
  ASSERT_EQ(row->iso3166, ('0' << 8) | '0');  // the world regulatory domain first
  int previous = row->iso3166;
  int count = 0;
  // The world row is stepped over first, so count leaves it out, as it does the zero code that
  // ends the table.
  for (row++; row->iso3166 != 0; row++, count++) {
    EXPECT_GT(row->iso3166, previous) << row->name;
    EXPECT_TRUE(std::isupper(row->iso3166 >> 8) && std::isupper(row->iso3166 & 0xff)) << row->name;
    ASSERT_NE(row->name, nullptr);
    EXPECT_NE(row->name[0], '\0');
    previous = row->iso3166;
  }
  EXPECT_EQ(count, 249);
  EXPECT_EQ(row->name, nullptr);
}

TEST(Tables, ModeNames) {
  EXPECT_STREQ(RIZUVU_OPMODE_NAMES[RIZUVU_OPMODE_UNKNOWN], "Unknown");
  EXPECT_STREQ(RIZUVU_OPMODE_NAMES[RIZUVU_OPMODE_MASTER], "Master");
  EXPECT_STREQ(RIZUVU_OPMODE_NAMES[RIZUVU_OPMODE_P2P_GO], "P2P Go");
  EXPECT_STREQ(RIZUVU_HTMODE_NAMES[RIZUVU_HTMODE_VHT160], "VHT160");
  EXPECT_STREQ(RIZUVU_HTMODE_NAMES[RIZUVU_HTMODE_HE160], "HE160");
}

// Milliwatts are 10^(dbm/10) with the fraction dropped: 13 dBm is 19.95 and gives 19. At 94 dBm
// the value, about 2.51e9, no longer fits an int and is capped at 2147483647.
TEST(Power, DbmToMilliwatts) {
  const struct {
    int dbm, mw;
  } cases[] = {{-5, 0}, {0, 1}, {3, 1}, {10, 10}, {13, 19}, {17, 50}, {20, 100}, {30, 1000},
               {93, 1995262314}, {94, 2147483647}, {100, 2147483647}, {2147483647, 2147483647}};
  for (const auto &c : cases) EXPECT_EQ(rizuvu_dbm2mw(c.dbm), c.mw) << c.dbm;
}

}  // namespace
