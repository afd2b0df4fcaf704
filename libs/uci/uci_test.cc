/*
 * Runs the UCI reader on real files and checks the packages, error codes and line numbers it gives
 * back. The fixture makes a fresh directory and a context for each test; a test writes its files
 * there, loads them by package name and walks the resulting lists. Files are recorded as they are
 * written so that the directory can be emptied and removed afterwards. The default directory is
 * checked outside the fixture, which always sets UCI_CONFDIR.
 */
#include "uci.h"

#include <gtest/gtest.h>

#include "plain_text.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A configuration directory in /tmp with UCI_CONFDIR pointing at it.
class UciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/uci_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Must come before uci_alloc_context, which fixes the context's confdir; a later change of the
    // variable would not redirect ctx_.
    setenv("UCI_CONFDIR", dir_.c_str(), 1);
    ctx_ = uci_alloc_context();
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    uci_free_context(ctx_);
    // rmdir removes only an empty directory, so the files go first. A path recorded twice just
    // makes the second unlink fail, which is ignored.
    for (const std::string &f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
    unsetenv("UCI_CONFDIR");
  }
  // Replaces the file if it exists. The length comes from the string, so NUL bytes reach the file
  // too. A failing ASSERT leaves only this helper, not the test that called it.
  void write(const char *name, const std::string &text) {
    std::string path = dir_ + "/" + name;
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    files_.push_back(path);
  }
  // Returns null when the section has no such option; the failed lookup also sets ctx_->err, which
  // one test reads right afterwards.
  uci_option *option(uci_section *s, const char *name) {
    uci_element *e = nullptr;
    if (uci_lookup_next(ctx_, &e, &s->options, name) != UCI_OK) return nullptr;
    return uci_to_option(e);
  }

  std::string dir_;
  std::vector<std::string> files_;
  uci_context *ctx_ = nullptr;
};

// The pointers still belong to the package and are valid only until it is unloaded.
std::vector<uci_section *> sections(uci_package *pkg) {
  std::vector<uci_section *> out;
  uci_element *e;
  uci_foreach_element(&pkg->sections, e) out.push_back(uci_to_section(e));
  return out;
}

TEST_F(UciTest, ReadsSectionsOptionsAndListsInFileOrder) {
  write("misc",
        "# router settings\n"
        "package misc\n"
        "\n"
        "config misc 'fcgi'\n"
        "\toption maxluciproc '3'   # trailing comment\n"
        "\toption minlucimem \"8000\"\n"
        "\tlist dns '1.1.1.1'\n"
        "\tlist dns 8.8.8.8\n"
        "config other\n"
        "\toption text 'two words'\"and \\\"more\\\"\"\n"
        "\toption multi 'a\nb'\n"
        "config misc fcgi\n"
        "\toption maxluciproc 9\n");
  uci_package *pkg = nullptr;
  ASSERT_EQ(uci_load(ctx_, "misc", &pkg), UCI_OK);
  std::vector<uci_section *> s = sections(pkg);
  ASSERT_EQ(s.size(), 3u);

  EXPECT_STREQ(s[0]->type, "misc");
  EXPECT_STREQ(s[0]->e.name, "fcgi");
  EXPECT_FALSE(s[0]->anonymous);
  uci_option *o = option(s[0], "maxluciproc");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->type, UCI_TYPE_STRING);
  EXPECT_STREQ(o->string, "3");
  EXPECT_STREQ(option(s[0], "minlucimem")->string, "8000");
  o = option(s[0], "dns");
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->type, UCI_TYPE_LIST);
  std::vector<std::string> items;
  uci_element *e;
  uci_foreach_element(&o->items, e) items.push_back(e->name);
  EXPECT_EQ(items, (std::vector<std::string>{"1.1.1.1", "8.8.8.8"}));
  EXPECT_EQ(option(s[0], "missing"), nullptr);
  EXPECT_EQ(ctx_->err, UCI_ERR_NOTFOUND);

  EXPECT_STREQ(s[1]->type, "other");
  EXPECT_TRUE(s[1]->anonymous);
  // The quoted pieces touch, so they form one word with no blank between "words" and "and"; the
  // backslashes only escape the inner quotes.
  EXPECT_STREQ(option(s[1], "text")->string, "two wordsand \"more\"");
  EXPECT_STREQ(option(s[1], "multi")->string, "a\nb");

  // A second section with the same name stays a separate section.
  EXPECT_STREQ(s[2]->e.name, "fcgi");
  EXPECT_STREQ(option(s[2], "maxluciproc")->string, "9");

  EXPECT_EQ(uci_unload(ctx_, pkg), UCI_OK);
}

// The second option line replaces the first, then the list line replaces that string option, so a
// single option of type list remains.
TEST_F(UciTest, LaterOptionLineReplacesEarlierOne) {
  write("p", "config t 's'\n option a 1\n option a 2\n list a x\n");
  uci_package *pkg = nullptr;
  ASSERT_EQ(uci_load(ctx_, "p", &pkg), UCI_OK);
  uci_section *s = sections(pkg)[0];
  uci_option *o = option(s, "a");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->type, UCI_TYPE_LIST);
  int count = 0;
  uci_element *e;
  uci_foreach_element(&s->options, e) ++count;
  EXPECT_EQ(count, 1);
}

// Comments and blank lines yield no statement, so the load succeeds with an empty section list.
TEST_F(UciTest, EmptyFileIsAnEmptyPackage) {
  write("empty", "\n# nothing\n\n");
  uci_package *pkg = nullptr;
  ASSERT_EQ(uci_load(ctx_, "empty", &pkg), UCI_OK);
  EXPECT_TRUE(sections(pkg).empty());
}

TEST_F(UciTest, MalformedFilesFailToLoad) {
  struct Case {
    const char *text;
    // Line expected in err_line: where the bad statement or the open quote started, counted from
    // 1. Blank lines count, so the NUL case reports 4.
    int line;
  };
  const Case cases[] = {
      {"option a 'b'\n", 1},                      // option before any section
      {"config t 's'\noption a 'unterminated\n", 2},
      {"config t 's'\noption a \"open\n", 2},
      {"config\n", 1},                            // no type
      {"config t 's' extra\n", 1},
      {"config t 'bad name'\n", 1},
      {"config t\noption 'a b' c\n", 2},          // invalid option name
      {"config t\noption a\n", 2},                // no value
      {"config t\noption a b c\n", 2},
      {"config t\nlist a\n", 2},
      {"config t\nfrobnicate a b\n", 2},          // unknown statement
      {"config t\noption a b\\", 2},              // backslash at the end
      {"config t\n\n\noption a 'x\0y'\n", 4},     // NUL byte
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    size_t len = strlen(c.text);
    // strlen stops at the embedded NUL. The four bytes added are the NUL, y, the closing quote and
    // the newline; no other case contains 'x.
    if (strstr(c.text, "'x") != nullptr) len += 4;  // the NUL case goes on after the NUL
    write("bad", std::string(c.text, len));
    uci_package *pkg = nullptr;
    EXPECT_EQ(uci_load(ctx_, "bad", &pkg), UCI_ERR_PARSE);
    EXPECT_EQ(pkg, nullptr);
    EXPECT_EQ(ctx_->err_line, c.line);
  }
  // A failed load leaves nothing behind: the package loads once fixed.
  write("bad", "config t\n");
  uci_package *pkg = nullptr;
  EXPECT_EQ(uci_load(ctx_, "bad", &pkg), UCI_OK);
}

TEST_F(UciTest, RunningOutOfMemoryIsAnErrorOfItsOwn) {
  // The word that cannot be held would otherwise come out cut short.
  write("long", "config t 's'\noption a '" + std::string(200, 'v') + "'\n");
  // Refuses requests above 64, so the 200-character value cannot be held.
  plain_refuse_allocation = [](size_t n) { return n > 64; };
  uci_package *pkg = nullptr;
  int rc = uci_load(ctx_, "long", &pkg);
  // Reset before the checks, because the hook would outlast this test if an assertion ended it
  // early.
  plain_refuse_allocation = nullptr;
  EXPECT_EQ(rc, UCI_ERR_MEM);
  EXPECT_STREQ(ctx_->err_text, "out of memory");
  EXPECT_EQ(pkg, nullptr);
  // The same file now loads, so the refusal alone caused the failure, and the failed load left no
  // package behind that would make this a duplicate.
  ASSERT_EQ(uci_load(ctx_, "long", &pkg), UCI_OK);
  EXPECT_EQ(strlen(option(sections(pkg)[0], "a")->string), 200u);
}

TEST_F(UciTest, MissingFileAndBadNamesAreErrors) {
  uci_package *pkg = nullptr;
  EXPECT_EQ(uci_load(ctx_, "absent", &pkg), UCI_ERR_IO);
  // A name with a slash is rejected as an argument, not reported as a missing file, so a package
  // name cannot lead out of the configuration directory.
  EXPECT_EQ(uci_load(ctx_, "../etc/passwd", &pkg), UCI_ERR_INVAL);
  EXPECT_EQ(uci_load(ctx_, "", &pkg), UCI_ERR_INVAL);
  write("dup", "config t\n");
  ASSERT_EQ(uci_load(ctx_, "dup", &pkg), UCI_OK);
  // A separate pointer keeps pkg on the first load, whose path is checked below.
  uci_package *again = nullptr;
  EXPECT_EQ(uci_load(ctx_, "dup", &again), UCI_ERR_DUPLICATE);
  EXPECT_EQ(pkg->path, dir_ + "/dup");
}

// Uses no fixture, since SetUp would set the variable whose absence is tested here.
TEST(UciConfDir, DefaultsToEtcConfig) {
  unsetenv("UCI_CONFDIR");
  uci_context *ctx = uci_alloc_context();
  ASSERT_NE(ctx, nullptr);
  EXPECT_STREQ(ctx->confdir, "/etc/config");
  uci_free_context(ctx);
}

}  // namespace
