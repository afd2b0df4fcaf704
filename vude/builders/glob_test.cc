#include "builders/glob.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Expansion {
  int result;
  uint32_t count;
  std::vector<std::string> urls;
  std::string messages;
};

Expansion expand(const std::string &pattern) {
  Expansion e;
  char *text = nullptr;
  size_t size = 0;
  FILE *errors = open_memstream(&text, &size);
  GlobPattern *glob = nullptr;
  e.result = parse_url_glob(&glob, pattern.c_str(), &e.count, errors);
  // open_memstream sets text and size reliably only once the stream is flushed or closed, so the
  // close comes before they are read.
  fclose(errors);
  e.messages.assign(text, size);
  free(text);
  // A failed parse has already released its pattern, leaving nothing to expand or free.
  if (e.result) {
    EXPECT_EQ(glob, nullptr);
    return e;
  }
  for (;;) {
    char *url = nullptr;
    EXPECT_EQ(expand_next_url(&url, glob), 0);
    if (!url)
      break;
    e.urls.push_back(url);
    free(url);
  }
  free_url_glob(glob);
  return e;
}

struct ExpandCase {
  const char *pattern;
  std::vector<std::string> urls;
};

TEST(UrlGlob, ExpandsEveryCombinationInOrder) {
  const ExpandCase cases[] = {
      {"http://host/plain", {"http://host/plain"}},
      {"", {""}},
      {"{a,b}{1,2}", {"a1", "a2", "b1", "b2"}},
      {"x[1-10:3]", {"x1", "x4", "x7", "x10"}},
      {"[1-9:3]", {"1", "4", "7"}},
      {"f[001-003]", {"f001", "f002", "f003"}},
      {"[098-101]", {"098", "099", "100", "101"}},
      {"[4294967294-4294967295]", {"4294967294", "4294967295"}},
      {"[00000000000000000000-1]", {"00000000000000000", "00000000000000000"}},
      {"[8-11]", {"8", "9", "10", "11"}},
      {"[a-e:2]", {"a", "c", "e"}},
      {"[Z-a]", {"Z", "[", "\\", "]", "^", "_", "`", "a"}},
      {"[1-1]", {"1"}},
      {"[1- \t3]", {"1", "2", "3"}},
      {"{a,}", {"a", ""}},
      {"{a\\,b,c\\}}", {"a,b", "c}"}},
      {"\\{x\\}\\[y\\]", {"{x}[y]"}},
      {"a\\b", {"a\\b"}},
      {"http://[::1]:8080/[1-2]", {"http://[::1]:8080/1", "http://[::1]:8080/2"}},
      {"a[]b", {"a[]b"}},
      {"h{x,y}/[a-b]/t", {"hx/a/t", "hx/b/t", "hy/a/t", "hy/b/t"}},
  };
  for (const ExpandCase &c : cases) {
    Expansion e = expand(c.pattern);
    ASSERT_EQ(e.result, 0) << c.pattern << "\n" << e.messages;
    EXPECT_EQ(e.urls, c.urls) << c.pattern;
    EXPECT_EQ(e.count, c.urls.size()) << c.pattern;
  }
}

TEST(UrlGlob, CountsLargeRangesWithoutExpanding) {
  GlobPattern *glob = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(parse_url_glob(&glob, "[a-z][0-999999]", &count, nullptr), 0);
  // 26 letters times 1000000 numbers; only the first URL is built.
  EXPECT_EQ(count, 26000000u);
  char *url = nullptr;
  ASSERT_EQ(expand_next_url(&url, glob), 0);
  EXPECT_STREQ(url, "a0");
  free(url);
  free_url_glob(glob);
}

struct ErrorCase {
  const char *pattern;
  const char *message;  // everything printed on the error stream
};

TEST(UrlGlob, SyntaxErrorsPointAtTheFault) {
  // Faults in the syntax point at the character or number concerned, while a complete range with
  // refused values points just past its bracket: [a-A] is 5 characters long and reports 6. The
  // caret follows position - 1 spaces.
  const ErrorCase cases[] = {
      {"a}b", "vude: (3) unmatched close brace/bracket in URL position 2:\na}b\n ^\n"},
      {"x]", "vude: (3) unmatched close brace/bracket in URL position 2:\nx]\n ^\n"},
      {"ab{c", "vude: (3) unmatched brace in URL position 3:\nab{c\n  ^\n"},
      {"{a{b}", "vude: (3) nested brace in URL position 3:\n{a{b}\n  ^\n"},
      {"{a[b}", "vude: (3) nested brace in URL position 3:\n{a[b}\n  ^\n"},
      {"{a]}", "vude: (3) unexpected close bracket in URL position 3:\n{a]}\n  ^\n"},
      {"u{}", "vude: (3) empty string within braces in URL position 3:\nu{}\n  ^\n"},
      {"[-1]", "vude: (3) bad range specification in URL position 2:\n[-1]\n ^\n"},
      {"[a-A]", "vude: (3) bad range in URL position 6:\n[a-A]\n     ^\n"},
      {"[A-z]", "vude: (3) bad range in URL position 6:\n[A-z]\n     ^\n"},
      {"[5-1]", "vude: (3) bad range in URL position 6:\n[5-1]\n     ^\n"},
      {"[1-1:2]", "vude: (3) bad range in URL position 8:\n[1-1:2]\n       ^\n"},
      {"[1-5:0]", "vude: (3) bad range in URL position 8:\n[1-5:0]\n       ^\n"},
      {"[1-5:9]", "vude: (3) bad range in URL position 8:\n[1-5:9]\n       ^\n"},
      {"[a-e:x]", "vude: (3) bad range in URL position 2:\n[a-e:x]\n ^\n"},
      {"[ab]", "vude: (3) bad range in URL position 2:\n[ab]\n ^\n"},
      {"[1+5]", "vude: (3) bad range in URL position 2:\n[1+5]\n ^\n"},
      {"[1- x]", "vude: (3) bad range in URL position 5:\n[1- x]\n    ^\n"},
      {"[1-5", "vude: (3) bad range in URL position 4:\n[1-5\n   ^\n"},
      {"[1-5:2", "vude: (3) bad range in URL position 6:\n[1-5:2\n     ^\n"},
      {"[1-99999999999]", "vude: (3) bad range in URL position 4:\n[1-99999999999]\n   ^\n"},
      {"{a,b}[0-4294967295]", "vude: (3) range overflow in URL position 20:\n"
                              "{a,b}[0-4294967295]\n                   ^\n"},
  };
  for (const ErrorCase &c : cases) {
    Expansion e = expand(c.pattern);
    EXPECT_EQ(e.result, 3) << c.pattern;
    EXPECT_EQ(e.count, 1u) << c.pattern;
    EXPECT_EQ(e.messages, c.message) << c.pattern;
  }
}

TEST(UrlGlob, SetOverflowHasNoPositionLine) {
  // 65536 * 65536 = 2^32 does not fit: the second set overflows.
  std::string set = "{";
  for (int i = 0; i < 65536; i++)
    set += (i ? ",x" : "x");
  set += "}";
  Expansion e = expand(set + set);
  EXPECT_EQ(e.result, 3);
  // The set overflow is reported with position 0, so report_error leaves out the pattern and the
  // caret.
  EXPECT_EQ(e.messages, "vude: (3) range overflow\n");
}

TEST(UrlGlob, AcceptsNinetyNinePiecesButNotOneHundred) {
  std::string pattern;
  // Each round adds two pieces, the literal a and the set {b}, so 49 rounds make 98.
  for (int i = 0; i < 49; i++)
    pattern += "a{b}";
  pattern += "c";  // 99 pieces
  EXPECT_EQ(expand(pattern).result, 0);
  // The text before is 49 * 4 + 1 = 197 characters and {d} adds 3, so the position just past the
  // hundredth piece is 201.
  Expansion e = expand(pattern + "{d}");
  EXPECT_EQ(e.result, 3);
  EXPECT_NE(e.messages.find("too many globs in URL position 201:"), std::string::npos)
      << e.messages;
}

TEST(UrlGlob, NoErrorStreamPrintsNothing) {
  // Start values that differ from the expected ones show that the parser resets both outputs even
  // on failure.
  GlobPattern *glob = reinterpret_cast<GlobPattern *>(1);
  uint32_t count = 0;
  EXPECT_EQ(parse_url_glob(&glob, "{", &count, nullptr), 3);
  EXPECT_EQ(glob, nullptr);
  EXPECT_EQ(count, 1u);
}

std::vector<std::string> names(const char *pattern, const char *name_template) {
  std::vector<std::string> out;
  GlobPattern *glob = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(parse_url_glob(&glob, pattern, &count, nullptr), 0);
  if (!glob)
    return out;
  for (;;) {
    char *url = nullptr;
    EXPECT_EQ(expand_next_url(&url, glob), 0);
    if (!url)
      break;
    // The URL can go first: names are filled from the current values in the pieces, which
    // expand_next_url has just set.
    free(url);
    char *name = nullptr;
    EXPECT_EQ(fill_output_name(&name, name_template, glob), 0);
    out.push_back(name ? name : "(none)");
    free(name);
  }
  free_url_glob(glob);
  return out;
}

TEST(UrlGlob, OutputNamesTakeTheCurrentValues) {
  EXPECT_EQ(names("http://h/{x,y}/[08-09]", "#1_#2.txt"),
            (std::vector<std::string>{"x_08.txt", "x_09.txt", "y_08.txt", "y_09.txt"}));
  // The literal and the range make two pieces, so #1 is below the piece count and gets replaced.
  EXPECT_EQ(names("http://h/[c-d]", "f#1"), (std::vector<std::string>{"fc", "fd"}));
  // #0 and references past the last pattern stay as they are.
  EXPECT_EQ(names("http://h/{x}", "#0-#9-#12-#"), (std::vector<std::string>{"#0-#9-#12-#"}));
  // A pattern that is the whole URL: N must be below the piece count.
  EXPECT_EQ(names("{p,q}", "#1"), (std::vector<std::string>{"#1", "#1"}));
  EXPECT_EQ(names("{p,q}/", "#1"), (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(names("plain", ""), (std::vector<std::string>{""}));
}

TEST(UrlGlob, OutputNameLongerThanTheLimitFails) {
  GlobPattern *glob = nullptr;
  uint32_t count = 0;
  std::string element(6000, 'e');
  std::string pattern = "h/{" + element + "}";
  ASSERT_EQ(parse_url_glob(&glob, pattern.c_str(), &count, nullptr), 0);
  char *url = nullptr;
  ASSERT_EQ(expand_next_url(&url, glob), 0);
  free(url);
  char *name = nullptr;
  // One copy of the element, 6000 bytes, fits the limit of 10240; two copies, 12000 bytes, do not.
  EXPECT_EQ(fill_output_name(&name, "#1", glob), 0);
  free(name);
  EXPECT_EQ(fill_output_name(&name, "#1#1", glob), 27);
  // name held a freed pointer before the call; fill_output_name clears it at entry.
  EXPECT_EQ(name, nullptr);
  free_url_glob(glob);
}

}  // namespace
