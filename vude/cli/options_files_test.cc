// Options whose values are read from files or turned into request data:
// the -d family, headers and --write-out from "@file", --range, and
// --time-cond with dates and file times.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/options_test_fixture.h"

namespace {

// Runs options that read files or build request data and compares the resulting OptionGroup
// fields, statuses and warnings with expected values. The fixture adds a temporary directory to
// OptionsTest, where file() creates inputs and records their paths for the destructor to remove.
// Tests that try several inputs call reset() between them, so that data and warnings from one do
// not count towards the next. Missing files are named inside the same directory but never created
// there.
class FileOptions : public OptionsTest {
 protected:
  // The directory is made only when none is set, so another SetUp() call on this object keeps it
  // and the paths already handed out.
  void SetUp() override {
    OptionsTest::SetUp();
    if (directory.empty()) {
      // mkdtemp() overwrites the X characters in place, so this has to be a writable array and not
      // a pointer to a literal.
      char pattern[] = "/tmp/vude-options-XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      directory = pattern;
    }
  }
  ~FileOptions() override {
    // rmdir() removes only empty directories, so the files have to go first.
    for (const std::string &path : created)
      unlink(path.c_str());
    rmdir(directory.c_str());
  }
  // Writes `content` to a new file and returns its path.
  std::string file(const std::string &name, const std::string &content) {
    std::string path = directory + "/" + name;
    // Binary mode and the explicit size below keep NUL bytes and "\r\n" exactly as the test gives
    // them.
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    created.push_back(path);
    return path;
  }
  // Builds the string from post_data_size, so data with a NUL inside is compared in full. "(none)"
  // tells a null pointer from data that is present but empty.
  std::string post_data() {
    const OptionGroup *g = group();
    if (!g->post_data)
      return "(none)";
    return std::string(g->post_data, static_cast<size_t>(g->post_data_size));
  }

  std::string directory;
  std::vector<std::string> created;
};

TEST_F(FileOptions, DataPiecesAreJoinedWithAmpersands) {
  std::string lines = file("lines", "a\r\nb\n");
  // The length of 3 is needed because a string built from the literal alone would end at the NUL.
  std::string binary = file("binary", std::string("x\0y", 3));
  std::string spaced = file("spaced", "a b&c");
  // Text reading drops line breaks, so "a\r\nb\n" gives "ab", and a following "c" makes "ab&c"
  // with size 2 + 1 + 1 = 4. Two empty -d values still give "&", because the first leaves a
  // non-null empty buffer. For "n=a &c" the name length is 1 and the content "a &c" becomes
  // "a+%26c", which makes 1 + 1 + 6 = 8 bytes. A missing file adds an empty piece without its
  // name, hence "x&".
  struct Case {
    std::vector<std::string> args;
    // A std::string rather than a char pointer, since one expected value contains a NUL.
    std::string expected;
  } cases[] = {
      {{"-d", "a", "-d", "b"}, "a&b"},
      {{"-d", "@" + lines}, "ab"},
      {{"--data-ascii", "@" + lines, "-d", "c"}, "ab&c"},
      {{"--data-binary", "@" + binary}, std::string("x\0y", 3)},
      {{"--data-binary", "@" + lines}, "a\r\nb\n"},
      {{"--data-raw", "@" + lines}, "@" + lines},
      {{"-d", "", "-d", ""}, "&"},
      {{"--data-urlencode", "n=a &c"}, "n=a+%26c"},
      {{"--data-urlencode", "=a b"}, "a+b"},
      {{"--data-urlencode", "a b=c"}, "a b=c"},  // the name stays as it is
      {{"--data-urlencode", "plain text"}, "plain+text"},
      {{"--data-urlencode", "name="}, "name="},
      {{"--data-urlencode", "n@" + spaced}, "n=a+b%26c"},
      {{"--data-urlencode", "@" + spaced}, "a+b%26c"},
      {{"--data-urlencode", "n@" + binary}, "n=x%00y"},
      {{"--data-urlencode", "100%"}, "100%25"},
      {{"-d", "x", "--data-urlencode", "n@" + directory + "/missing"}, "x&"},
  };
  for (const Case &c : cases) {
    reset();
    // These pointers borrow from the strings in c.args, which outlive the parse() call.
    std::vector<const char *> args;
    for (const std::string &a : c.args)
      args.push_back(a.c_str());
    // args[1] is the value of the row's first option and identifies the row when a check fails.
    EXPECT_EQ(parse(args), ARG_OK) << c.args[1];
    EXPECT_EQ(post_data(), c.expected) << c.args[1];
  }
}

TEST_F(FileOptions, UnreadableDataFilesWarnAndPostNothing) {
  std::string missing = directory + "/missing";
  // An unreadable file is only a warning: parsing succeeds and the data becomes an empty string,
  // not null.
  ASSERT_EQ(parse({"-d", ("@" + missing).c_str()}), ARG_OK);
  EXPECT_EQ(post_data(), "");
  EXPECT_EQ(unwrapped(), "Warning: Couldn't read data from file \"" + missing +
                            "\", this makes an empty POST.\n");
  reset();
  // --data-urlencode names the whole value, not just the file.
  ASSERT_EQ(parse({"--data-urlencode", ("n@" + missing).c_str()}), ARG_OK);
  EXPECT_EQ(unwrapped(), "Warning: Couldn't read data from file \"n@" + missing +
                            "\", this makes an empty POST.\n");
  reset();
  // An empty file opens normally, so there is no warning. Nothing is read from it, though, and the
  // "n=" prefix is left out as it is for a missing file.
  std::string empty = file("empty", "");
  ASSERT_EQ(parse({"--data-urlencode", ("n@" + empty).c_str()}), ARG_OK);
  EXPECT_EQ(post_data(), "");
  EXPECT_EQ(messages(), "");
}

TEST_F(FileOptions, HeadersFromAFile) {
  // Mixes both line endings with blank lines and ends without a line break, so the last header is
  // found by the end of the text alone.
  std::string headers = file("headers", "X-One: 1\r\n\r\nX-Two: 2\n\nX-Three: 3");
  ASSERT_EQ(parse({"-H", "X-First: 0", "-H", ("@" + headers).c_str(), "--proxy-header",
                   ("@" + headers).c_str()}),
            ARG_OK);
  // Lines from the file are added after the header given directly, in file order. The proxy list
  // is separate and does not receive "X-First: 0".
  EXPECT_EQ(items(group()->headers),
            (std::vector<std::string>{"X-First: 0", "X-One: 1", "X-Two: 2", "X-Three: 3"}));
  EXPECT_EQ(items(group()->proxy_headers),
            (std::vector<std::string>{"X-One: 1", "X-Two: 2", "X-Three: 3"}));
  reset();
  std::string missing = directory + "/missing";
  ASSERT_EQ(parse({"-H", ("@" + missing).c_str()}), ARG_OK);
  EXPECT_EQ(group()->headers, nullptr);
  EXPECT_EQ(unwrapped(), "Warning: Failed to open " + missing + "!\n");
}

TEST_F(FileOptions, WriteOutFormatFromAFile) {
  // Both line breaks disappear on reading, including the one in the middle, so the two lines run
  // together in the stored format.
  std::string format = file("format", "%{http_code}\n-%{url}\n");
  ASSERT_EQ(parse({"-w", "literal", "-w", ("@" + format).c_str()}), ARG_OK);
  EXPECT_STREQ(group()->write_out, "%{http_code}-%{url}");
  reset();
  std::string missing = directory + "/missing";
  // The earlier format is freed before the file is read, so a missing file leaves null and not
  // "old".
  ASSERT_EQ(parse({"-w", "old", "-w", ("@" + missing).c_str()}), ARG_OK);
  EXPECT_EQ(group()->write_out, nullptr);
  EXPECT_EQ(unwrapped(), "Warning: Failed to read " + missing + "\n");
}

TEST_F(FileOptions, Range) {
  const char *invalid =
      "Warning: Invalid character is found in given range. A specified range MUST have only "
      "digits in 'start'-'stop'. The server's response to this request is uncertain.\n";
  // A lone number gets a dash, so "500" is stored as "500-". Values with unexpected characters are
  // stored unchanged with a warning. The twenty-digit number is too large for 64 bits; it fails
  // the option and leaves the range null.
  struct Case {
    const char *value;
    ArgStatus status;
    const char *stored;
    const char *warning;
  } cases[] = {
      {"500", ARG_OK, "500-",
       "Warning: A specified range MUST include at least one dash (-). Appending one for "
       "you!\n"},
      {"0-99,200-", ARG_OK, "0-99,200-", ""},
      {"-500", ARG_OK, "-500", ""},
      // A number followed by anything else is not a start point.
      {"5a", ARG_OK, "5a", invalid},
      {"5 ", ARG_OK, "5 ", invalid},
      {"99999999999999999999", ARG_BAD_USE, nullptr, "Warning: unsupported range point\n"},
  };
  for (const Case &c : cases) {
    reset();
    ASSERT_EQ(dispatch_option("-r", c.value, &used, &settings, group()), c.status) << c.value;
    // EXPECT_STREQ accepts two null pointers as equal, which the failing row relies on.
    EXPECT_STREQ(group()->range, c.stored) << c.value;
    EXPECT_EQ(unwrapped(), c.warning) << c.value;
  }
}

TEST_F(FileOptions, TimeConditionFromDatesAndFiles) {
  std::string stamped = file("stamped", "x");
  // utimes() takes the access time first and the modification time second. Both are set to one
  // fixed value, so the expected seconds do not depend on when the test runs.
  struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes(stamped.c_str(), times), 0);
  // No sign and "+" both give condition 1, "-" gives 2 and "=" gives 3. The sign is removed before
  // the rest is tried as a date or file name, so "-" works before a path too.
  struct Case {
    std::string value;
    int condition;
    int64_t seconds;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 1, 784111777},
      {"+Sun, 06 Nov 1994 08:49:37 GMT", 1, 784111777},
      {"-Sun, 06 Nov 1994 08:49:37 GMT", 2, 784111777},
      {"=Sun, 06 Nov 1994 08:49:37 GMT", 3, 784111777},
      {stamped, 1, 1000000000},
      {"-" + stamped, 2, 1000000000},
  };
  for (const Case &c : cases) {
    reset();
    ASSERT_EQ(dispatch_option("-z", c.value.c_str(), &used, &settings, group()), ARG_OK);
    EXPECT_EQ(group()->time_condition, c.condition) << c.value;
    EXPECT_EQ(group()->time_value, c.seconds) << c.value;
    EXPECT_EQ(messages(), "") << c.value;
  }
  reset();
  // When the rest is neither a date nor a file, the option still succeeds but the condition ends
  // up as 0.
  ASSERT_EQ(parse({"-z", "-no such date or file"}), ARG_OK);
  EXPECT_EQ(group()->time_condition, 0);
  EXPECT_EQ(unwrapped(),
            "Warning: Illegal date format for -z, --time-cond (and not a file name). "
            "Disabling time condition. See vude_getdate(3) for valid date syntax.\n");
}

}  // namespace
