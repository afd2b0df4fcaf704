#include "cli/help.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "cli/option_table.h"
#include "foundation/library_info.h"

namespace {

// Runs `print` with standard output sent to a temporary file and returns
// what it wrote.
template <typename Print>
std::string captured(Print print) {
  // Text still buffered from earlier prints would otherwise be flushed into the capture file.
  fflush(stdout);
  FILE *capture = tmpfile();
  int saved = dup(1);
  dup2(fileno(capture), 1);
  print();
  // Must come before the descriptor is restored, or the buffered output would go to the real
  // standard output and be missing from the result.
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  // The duplicated descriptor shares its file position with `capture`, which therefore stands at
  // the end of what was written.
  rewind(capture);
  std::string text;
  char piece[4096];
  size_t n;
  while ((n = fread(piece, 1, sizeof piece, capture)) > 0)
    text.append(piece, n);
  fclose(capture);
  return text;
}

std::string listed_name(const OptionRow *row) {
  char name[64];
  help_name(row, name, sizeof name);
  return name;
}

TEST(HelpTable, RowsSortedAlignedAndCategorised) {
  std::set<std::string> names;
  size_t rows = 0, short_rows = 0;
  std::string previous;
  for (const OptionRow *row = next_help_row(nullptr); row; row = next_help_row(row)) {
    rows++;
    char text[128];
    help_synopsis(row, text, sizeof text);
    std::string synopsis = text;
    // "-a, --append" and "    --anyauth" both start the long form in column 5.
    EXPECT_EQ(synopsis.substr(4, 2), "--") << synopsis;
    std::string name = listed_name(row);
    EXPECT_LT(previous, name) << synopsis;
    previous = name;
    EXPECT_TRUE(names.insert(name).second) << synopsis;
    EXPECT_NE(row->help_categories & ~(HELP_SHORT | HELP_AS_NO), 0u) << synopsis;
    EXPECT_GT(strlen(row->help_text), 0u) << synopsis;
    EXPECT_EQ(strchr(row->help_text, '\n'), nullptr) << synopsis;
    if (row->help_categories & HELP_SHORT)
      short_rows++;
  }
  EXPECT_EQ(rows, 242u);
  EXPECT_EQ(short_rows, 12u);
  // A row without a help line has no help to list either.
  for (size_t i = 0; i < kOptionCount; i++) {
    if (!kOptionTable[i].help_text) {
      EXPECT_TRUE(!kOptionTable[i].help_arg && !kOptionTable[i].help_categories)
          << kOptionTable[i].long_name;
    }
  }

  // Every category has rows and a distinct bit; none uses the short-help bit.
  unsigned int seen = 0;
  for (size_t c = 0; c < kHelpCategoryCount; c++) {
    const HelpCategory &category = kHelpCategories[c];
    EXPECT_EQ(seen & category.bit, 0u) << category.name;
    EXPECT_NE(category.bit, HELP_SHORT);
    EXPECT_NE(category.bit, HELP_AS_NO);
    seen |= category.bit;
    size_t in_category = 0;
    for (const OptionRow *row = next_help_row(nullptr); row; row = next_help_row(row))
      in_category += (row->help_categories & category.bit) != 0;
    EXPECT_GT(in_category, 0u) << category.name;
  }
  EXPECT_EQ(kHelpCategoryCount, 22u);
}

class VersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = library_info;
    // All zero means no version, no protocol list and no features, so each test fills in only what
    // it needs.
    memset(&fake_, 0, sizeof fake_);
    library_info = &fake_;
  }
  // The pointer is global, and leaving it on fake_ would let later tests read a destroyed object.
  void TearDown() override { library_info = saved_; }
  curl_version_info_data fake_;
  curl_version_info_data *saved_ = nullptr;
};

TEST_F(VersionTest, ProtocolsSortedFeaturesAndMismatchWarning) {
  static const char *const protocols[] = {"http", "https", nullptr};
  fake_.version = "7.88.1";
  fake_.protocols = protocols;
  // The bits are not in output order, which shows that the sorting is done by name, and the
  // unlisted one must leave no trace in the text.
  fake_.features = CURL_VERSION_ALTSVC | CURL_VERSION_ASYNCHDNS | CURL_VERSION_SSL |
                   CURL_VERSION_IPV6 | CURL_VERSION_HTTP2 | 0x40000000 /* not listed */;
  std::string text = captured([] { show_version(); });
  std::string first = text.substr(0, text.find('\n') + 1);
  // curl_version() still describes the real library, so this line is built at run time and
  // compared apart from the fixed text.
  EXPECT_EQ(first, std::string("vude 7.79.1 (arm-openwrt-linux-gnu) ") + curl_version() + "\n");
  EXPECT_EQ(text.substr(first.size()),
            "Release-Date: 2021-09-22\n"
            "Protocols: http https \n"
            "Features: alt-svc AsynchDNS HTTP2 IPv6 SSL\n"
            "WARNING: vude and libcurl versions do not match. Functionality may be affected.\n");
}

TEST_F(VersionTest, MatchingLibraryWithoutListsPrintsTwoLines) {
  fake_.version = "7.79.1";
  std::string text = captured([] { show_version(); });
  // Equal versions suppress the warning, and the zeroed protocol list and features drop both of
  // their lines.
  EXPECT_EQ(text.substr(text.find('\n') + 1), "Release-Date: 2021-09-22\n");
}

// show_help frees its argument, so a category must be passed as a heap copy and not as a literal.
TEST(HelpOutput, ShortHelpAndCategoryChoice) {
  std::string text = captured([] { show_help(nullptr); });
  EXPECT_EQ(text.rfind("Usage: vude [options...] <url>\n"
                       " -d, --data <data>   HTTP POST data\n"
                       " -f, --fail          Fail silently (no output at all) on HTTP errors\n"
                       " -h, --help <category>  Get help for commands\n",
                       0),
            0u);
  // The closing line has 47 characters, and puts adds the newline that makes 48.
  EXPECT_EQ(text.substr(text.size() - 48), "For all options use the manual or \"--help all\".\n");

  // Category names match in any case; the heading uses the table's spelling.
  text = captured([] { show_help(strdup("TFTP")); });
  EXPECT_EQ(text,
            "Usage: vude [options...] <url>\n"
            "tftp: TFTP protocol options\n"
            "     --tftp-blksize <value>  TFTP block size\n"
            "     --tftp-no-options  Send no TFTP options\n");
}

}  // namespace
