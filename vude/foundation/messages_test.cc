#include "foundation/messages.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "transfer/job_fixture.h"

namespace {

// The run's messages are caught in memory by the fixture.
using Messages = JobFixture;

TEST_F(Messages, WrapsAtSeventyNineColumns) {
  struct Case {
    const char *prefix;
    std::string text;
    std::string expected;
  } cases[] = {
      // 70 characters fit after "Warning: ".
      {"Warning: ", std::string(70, 'a'), "Warning: " + std::string(70, 'a')},
      // 71 do not: no blank, so the cut is at the fixed width (69 + 1).
      {"Warning: ", std::string(71, 'a'),
       "Warning: " + std::string(70, 'a') + "\nWarning: a"},
      // A line breaks after the last blank before the limit; the blank stays.
      {"Warning: ", std::string(60, 'a') + " " + std::string(20, 'b') + "\n",
       "Warning: " + std::string(60, 'a') + " \nWarning: " + std::string(20, 'b') + "\n"},
      // A blank at index 0 is never used as the break.
      {"vude: ", " " + std::string(100, 'c'),
       "vude:  " + std::string(72, 'c') + "\nvude: " + std::string(28, 'c')},
  };
  for (const Case &c : cases) {
    fflush(settings.error_stream);
    rewind(settings.error_stream);
    messages_size = 0;
    if (strcmp(c.prefix, "Warning: ") == 0)
      show_warning(&settings, "%s", c.text.c_str());
    else
      show_error(&settings, "%s", c.text.c_str());
    EXPECT_EQ(output(), c.expected) << c.text;
  }
}

TEST_F(Messages, LongWordIsCutIntoFullLines) {
  show_error(&settings, "%s", std::string(200, 'x').c_str());
  std::string line = "vude: " + std::string(73, 'x');
  EXPECT_EQ(output(), line + "\n" + line + "\nvude: " + std::string(54, 'x'));
}

TEST_F(Messages, MuteSilencesAllButUsageErrors) {
  settings.mute = true;
  settings.trace_kind = TRACE_PLAIN;
  show_warning(&settings, "w\n");
  show_note(&settings, "n\n");
  show_error(&settings, "e\n");
  EXPECT_EQ(output(), "");
  show_usage_error(settings.error_stream, "option %s: %s\n", "-x", "is unknown");
  EXPECT_EQ(output(),
            "vude: option -x: is unknown\nvude: try 'vude --help' for more information\n");
}

TEST_F(Messages, NotesOnlyWithTraceOutput) {
  show_note(&settings, "hidden\n");
  EXPECT_EQ(output(), "");
  settings.trace_kind = TRACE_ASCII;
  show_note(&settings, "shown\n");
  EXPECT_EQ(output(), "Note: shown\n");
}

TEST(FatalResults, ExactlyTheRunEndingCodes) {
  for (int code = 0; code < 100; code++) {
    bool fatal = code == 2 || code == 27 || code == 41 || code == 43 || code == 48;
    EXPECT_EQ(is_fatal_result(code), fatal) << code;
  }
}

}  // namespace
