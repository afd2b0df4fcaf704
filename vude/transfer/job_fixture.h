// Test support: one TransferJob of a fresh group and run, a scratch
// directory, and the run's messages caught in memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/records.h"
#include "transfer/transfer_list.h"

class JobFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vude-job.XXXXXX";
    dir = mkdtemp(pattern);
    memset(&settings, 0, sizeof settings);
    settings.show_errors = -1;
    settings.styled_output = true;
    settings.error_stream = open_memstream(&messages, &messages_size);
    init_group(&group);
    group.settings = &settings;
    memset(&job, 0, sizeof job);
    job.group = &group;
    job.settings = &settings;
  }
  void TearDown() override {
    ASSERT_EQ(chdir("/"), 0);
    if (job.body.file_stream && job.body.opened_here)
      fclose(job.body.file_stream);
    fclose(settings.error_stream);
    free(messages);
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  // Everything written to the error stream so far.
  std::string output() {
    fflush(settings.error_stream);
    return std::string(messages, messages_size);
  }
  std::string path(const char *name) { return dir + "/" + name; }

  std::string dir;  // removed with its contents after the test
  RunSettings settings;
  OptionGroup group;
  TransferJob job;
  char *messages = nullptr;
  size_t messages_size = 0;
};
