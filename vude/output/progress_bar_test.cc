/*
 * Drives the progress bar through the job fixture. Each test sets COLUMNS, initialises the bar
 * from the option group, then checks either the bar's fields or the exact text written by the
 * progress callback.
 */
#include "output/progress_bar.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "foundation/records.h"
#include "transfer/job_fixture.h"

namespace {

class Bar : public JobFixture {
 protected:
  void TearDown() override {
    // The environment belongs to the whole process, so a width left here would reach later tests.
    unsetenv("COLUMNS");
    JobFixture::TearDown();
  }
};

TEST_F(Bar, WidthFromColumns) {
  struct {
    const char *columns;
    int width;  // 0: not taken from COLUMNS
  } cases[] = {{"120", 120}, {"21", 21}, {"20", 0}, {"10000", 0}, {"80x", 0}, {"300", 256}};
  for (auto &c : cases) {
    setenv("COLUMNS", c.columns, 1);
    init_progress_bar(&job.progress_bar, &group);
    if (c.width)
      EXPECT_EQ(job.progress_bar.width, c.width) << c.columns;
    else
      EXPECT_TRUE(job.progress_bar.width == 79 || job.progress_bar.width <= 256) << c.columns;
    EXPECT_EQ(job.progress_bar.tick, 150);
    EXPECT_EQ(job.progress_bar.marker_step, 1);
  }
}

TEST_F(Bar, HalfOfAKnownSize) {
  setenv("COLUMNS", "79", 1);
  init_progress_bar(&job.progress_bar, &group);
  on_bar_progress(&job, 1000, 500, 0, 0);
  // Width 79 leaves 72 columns for the bar and 7 for the percentage. 500 of 1000 fills 36 of the
  // 72.
  std::string expected = "\r" + std::string(36, '#') + std::string(72 - 36, ' ') + "  50.0%";
  EXPECT_EQ(output(), expected);
}

TEST_F(Bar, ResumeOffsetCountsAsDone) {
  setenv("COLUMNS", "79", 1);
  group.resume = true;
  group.resume_offset = 500;
  init_progress_bar(&job.progress_bar, &group);
  // 500 bytes remain after the 500 resumed ones, so 500 of 1000 is done.
  on_bar_progress(&job, 500, 0, 0, 0);
  EXPECT_NE(output().find(" 50.0%"), std::string::npos) << output();
}

TEST_F(Bar, MoreThanTheTotalIsFull) {
  setenv("COLUMNS", "79", 1);
  init_progress_bar(&job.progress_bar, &group);
  on_bar_progress(&job, 100, 150, 0, 0);
  EXPECT_EQ(output(), "\r" + std::string(72, '#') + " 100.0%");
}

}  // namespace
