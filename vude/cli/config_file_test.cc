/*
 * Checks the config file reader by writing real files, reading them and comparing the resulting
 * settings, groups and exact warning text. ConfigFile adds a temporary working directory to the
 * settings and captured messages of CliTest, and HomeLookup further clears the environment
 * variables that steer the search for the default file. Each fixture sets up its base first and
 * tears it down last, so the base's records are usable throughout a test. The tests run the real
 * option dispatch, so they also depend on how options are looked up and handled.
 */
#include "cli/config_file.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_test_fixture.h"

namespace {

// Runs each test in an empty temporary directory, so files have short names
// and the warnings that name them stay on one line.
class ConfigFile : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // created.
    char pattern[] = "/tmp/vude-config-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    // Leaves the directory before deleting it, so the process does not go on with a working
    // directory that no longer exists.
    ASSERT_EQ(chdir(old_cwd), 0);
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    CliTest::TearDown();
  }
  // Relative names land in the temporary directory. The content is written by its size, without
  // adding a final line feed, so a test decides how the last line ends.
  void write(const std::string &name, const std::string &content) {
    FILE *file = fopen(name.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fwrite(content.data(), 1, content.size(), file);
    fclose(file);
  }
  std::vector<std::string> urls(OptionGroup *group) {
    std::vector<std::string> list;
    for (UrlSpec *url_entry = group->urls; url_entry; url_entry = url_entry->next)
      list.push_back(url_entry->url ? url_entry->url : "(none)");
    return list;
  }
  // Looks at the first group only, unlike urls(), which takes the group to list.
  std::vector<std::string> outputs() {
    std::vector<std::string> list;
    for (UrlSpec *url_entry = first()->urls; url_entry; url_entry = url_entry->next)
      list.push_back(url_entry->output_name ? url_entry->output_name : "(none)");
    return list;
  }

  std::string dir;
  char old_cwd[4096];
};

TEST_F(ConfigFile, NamesAndValues) {
  write("rc",
        "url = \"http://a/1\"\n"
        "url = http://a/2\n"
        "url=http://a/3\n"
        "url:http://a/4\n"
        "  \t--url http://a/5\n"
        "url \"http://a/6 with space\"\n"
        "url = http://a/8 # a comment after the value\n"
        "url = http://a/9");  // no line feed at the end of the file
  ASSERT_EQ(read_config_file("rc", &settings), 0);
  EXPECT_EQ(urls(first()),
            (std::vector<std::string>{"http://a/1", "http://a/2", "http://a/3", "http://a/4",
                                      "http://a/5", "http://a/6 with space", "http://a/8",
                                      "http://a/9"}));
  EXPECT_EQ(messages(), "");
}

// In the file, the fourth value ends in a backslash and a line feed: the escape yields the line
// feed itself, which stays in the value. In the last one nothing follows the backslash, so it is
// dropped. Text after a closing quote is ignored without a warning, and "" arrives as an empty
// name rather than none.
TEST_F(ConfigFile, QuotedValues) {
  write("rc",
        "-o \"tab\\there \\\"quoted\\\" back\\\\slash \\q\"\n"
        "-o \"cr\\r lf\\n vt\\v\" ignored after the quote\n"
        "-o \"\"\n"
        "-o \"unclosed\\\n"
        "-o \"unclosed at the end\\");
  ASSERT_EQ(read_config_file("rc", &settings), 0);
  EXPECT_EQ(outputs(), (std::vector<std::string>{"tab\there \"quoted\" back\\slash q",
                                                 "cr\r lf\n vt\v", "", "unclosed\n",
                                                 "unclosed at the end"}));
  EXPECT_EQ(messages(), "");
}

TEST_F(ConfigFile, CommentsAndWarnings) {
  write("rc",
        "# hash\n"
        "// slashes\n"
        "* star\n"
        "\n"
        "   \t\r\n"
        "verbose yes\n"
        "--data=foo\n"
        "output = a b\n"
        "nosuch\n"
        "help\n"
        "-o\n"
        "  /also a comment\n"
        "url = u1\n");
  ASSERT_EQ(read_config_file("rc", &settings), 0);
  EXPECT_EQ(messages(),
            "Warning: rc:6: warning: 'verbose' had unsupported trailing garbage\n"
            "Warning: rc:7: warning: '--data=foo' is unknown\n"
            "Warning: rc:8: warning: 'output' uses unquoted whitespace in the line that may \n"
            "Warning: cause side-effects!\n"
            "Warning: rc:9: warning: 'nosuch' is unknown\n"
            "Warning: rc:11: warning: '-o' requires parameter\n");
  // The options still took effect, with the first word as the value; help
  // requests are ignored.
  EXPECT_EQ(settings.trace_kind, TRACE_PLAIN);
  EXPECT_EQ(outputs(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(urls(first()), (std::vector<std::string>{"u1"}));
  // The help line has no value, so there is no category to store.
  EXPECT_EQ(settings.help_category, nullptr);
}

// The handler runs before the leftover word is judged, so the errors are already switched off when
// the warning is due. The fixture starts show_errors at -1, so the 0 comes from this line.
TEST_F(ConfigFile, SilentWithTrailingWordStillSwitchesOn) {
  write("rc", "silent yes\nurl = u\n");
  ASSERT_EQ(read_config_file("rc", &settings), 0);
  EXPECT_TRUE(settings.mute);
  EXPECT_EQ(settings.show_errors, 0);
  EXPECT_EQ(messages(), "");  // --silent mutes its own warning
}

// "next" in the inner file opens a second group because the first already has a URL. The last
// group is looked up for every line, so u3, read after returning to the outer file, joins u2. The
// missing file costs a warning, not the result of the outer read.
TEST_F(ConfigFile, NestedFilesShareTheLastGroup) {
  write("outer", "url = u1\n-K inner\nurl = u3\nconfig missing\n");
  write("inner", "next\nurl = u2\n");
  ASSERT_EQ(read_config_file("outer", &settings), 0);
  ASSERT_EQ(group_count(), 2);
  EXPECT_EQ(urls(first()), (std::vector<std::string>{"u1"}));
  EXPECT_EQ(urls(first()->next_group), (std::vector<std::string>{"u2", "u3"}));
  EXPECT_EQ(messages(), "Warning: error trying read config from the 'missing' file\n");
}

// Only the inner read is refused; the outer one goes on to its next line, as the trace setting
// shows.
TEST_F(ConfigFile, FileThatIncludesItselfStops) {
  write("rc", "-K rc\nverbose\n");
  ASSERT_EQ(read_config_file("rc", &settings), 0);
  EXPECT_EQ(messages(), "Warning: error trying read config from the 'rc' file\n");
  EXPECT_EQ(settings.trace_kind, TRACE_PLAIN);
}

// One warning for each refused line and a single URL show that neither inner read handled a line.
TEST_F(ConfigFile, FileNamingItselfTwiceIsReadOnce) {
  write("rc", "-K rc\n-K rc\nurl = u\n");
  ASSERT_EQ(read_config_file("rc", &settings), 0);
  EXPECT_EQ(messages(), "Warning: error trying read config from the 'rc' file\n"
                        "Warning: error trying read config from the 'rc' file\n");
  EXPECT_EQ(urls(first()), (std::vector<std::string>{"u"}));
}

TEST_F(ConfigFile, LongLines) {
  // 102399 bytes with the line feed fit, and lines longer than the 4095
  // bytes of one read are put together.
  std::string fits = "url " + std::string(102394, 'x') + "\n";
  // 4 bytes of "url ", 102394 of value and 1 line feed.
  ASSERT_EQ(fits.size(), 102399u);
  write("fits", fits);
  ASSERT_EQ(read_config_file("fits", &settings), 0);
  ASSERT_NE(first()->urls, nullptr);
  EXPECT_EQ(strlen(first()->urls->url), 102394u);

  // One byte more than the file above: the second line is 102400 bytes and is refused. The line
  // before it has already taken effect, and the only URL in the group is the one from the first
  // file.
  std::string too_long = "verbose\nurl " + std::string(102395, 'y') + "\nurl after\n";
  write("too_long", too_long);
  EXPECT_EQ(read_config_file("too_long", &settings), 1);
  EXPECT_EQ(settings.trace_kind, TRACE_PLAIN);
  EXPECT_EQ(first()->urls->next, nullptr);  // reading stopped at the long line
  EXPECT_EQ(messages(), "");
}

// The two fail at different steps: the absent file at fopen, the directory only at the first read,
// since Linux lets fopen open a directory for reading. Neither prints anything, because the reader
// leaves that to its caller.
TEST_F(ConfigFile, UnreadableFilesFailQuietly) {
  EXPECT_EQ(read_config_file("absent", &settings), 1);
  ASSERT_EQ(mkdir("directory", 0700), 0);
  EXPECT_EQ(read_config_file("directory", &settings), 1);
  EXPECT_EQ(messages(), "");
}

// Sets or clears the lookup variables for one test and restores them.
class HomeLookup : public ConfigFile {
 protected:
  void SetUp() override {
    ConfigFile::SetUp();
    for (const char *name : kNames) {
      const char *value = getenv(name);
      // The flag tells a variable that was unset from one that was set to an empty string, so
      // TearDown can restore either exactly.
      saved.push_back(value ? std::make_pair(true, std::string(value))
                            : std::make_pair(false, std::string()));
      unsetenv(name);
    }
  }
  void TearDown() override {
    // `saved` follows the order of kNames, so one index serves both.
    for (size_t i = 0; i < saved.size(); i++) {
      if (saved[i].first)
        setenv(kNames[i], saved[i].second.c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
    ConfigFile::TearDown();
  }
  std::string lookup() {
    char *found = find_home_dir(".vuderc");
    std::string text = found ? found : "(none)";
    // find_home_dir hands over a malloc'ed copy; free accepts none as well.
    free(found);
    return text;
  }
  static constexpr const char *kNames[3] = {"VUDE_HOME", "XDG_CONFIG_HOME", "HOME"};
  std::vector<std::pair<bool, std::string>> saved;
};

TEST_F(HomeLookup, OrderOfPlaces) {
  ASSERT_EQ(mkdir("xdg", 0700), 0);
  ASSERT_EQ(mkdir("xdg_empty", 0700), 0);
  write("xdg/.vuderc", "url = from-xdg\n");
  std::string xdg = dir + "/xdg";
  std::string xdg_empty = dir + "/xdg_empty";

  // The expected directory depends on the user who runs the test, so it is taken from the same
  // password entry.
  const passwd *entry = getpwuid(geteuid());
  std::string database = entry && entry->pw_dir && *entry->pw_dir ? entry->pw_dir : "(none)";
  // This directory exists but holds no .vuderc, so the search must pass over it.
  setenv("XDG_CONFIG_HOME", xdg_empty.c_str(), 1);
  EXPECT_EQ(lookup(), database);  // no file there, no HOME
  // HOME is taken without looking for the file there, so the path need not exist.
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(lookup(), "/home/someone");
  setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  EXPECT_EQ(lookup(), xdg);
  setenv("VUDE_HOME", "", 1);  // an empty variable counts as unset
  EXPECT_EQ(lookup(), xdg);
  setenv("VUDE_HOME", "/vude", 1);  // whether or not it exists
  EXPECT_EQ(lookup(), "/vude");
}

TEST_F(HomeLookup, DefaultFile) {
  setenv("HOME", dir.c_str(), 1);
  EXPECT_EQ(read_config_file(nullptr, &settings), 1);  // no .vuderc yet
  write(".vuderc", "url = from-home\n");
  ASSERT_EQ(read_config_file(nullptr, &settings), 0);
  // None and "" both select the default file. Reading it a second time is allowed, because only
  // files still being read are refused.
  ASSERT_EQ(read_config_file("", &settings), 0);
  EXPECT_EQ(urls(first()), (std::vector<std::string>{"from-home", "from-home"}));
}

}  // namespace
