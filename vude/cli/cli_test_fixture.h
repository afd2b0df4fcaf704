// A run's records for the command-line tests: settings with messages captured
// in memory and the first group, freed again after each test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/library_info.h"
#include "foundation/records.h"
#include "transfer/run.h"

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fetch_library_info(), 0);
    memset(&settings, 0, sizeof settings);
    settings.show_errors = -1;
    settings.styled_output = true;
    settings.parallel_max = 50;
    settings.error_stream = open_memstream(&buffer, &size);
    OptionGroup *group = static_cast<OptionGroup *>(malloc(sizeof(OptionGroup)));
    init_group(group);
    group->settings = &settings;
    settings.first_group = settings.last_group = group;
  }
  void TearDown() override {
    fclose(settings.error_stream);
    free(buffer);
    free(settings.trace_file_name);
    free(settings.help_category);
    free_groups(settings.last_group);
  }
  // Everything written to the error stream so far.
  std::string messages() {
    fflush(settings.error_stream);
    return std::string(buffer, size);
  }
  void clear_messages() {
    fclose(settings.error_stream);
    free(buffer);
    buffer = nullptr;
    size = 0;
    settings.error_stream = open_memstream(&buffer, &size);
  }
  OptionGroup *first() { return settings.first_group; }
  int group_count() {
    int n = 0;
    for (OptionGroup *g = settings.first_group; g; g = g->next_group)
      n++;
    return n;
  }

  RunSettings settings;
  char *buffer = nullptr;
  size_t size = 0;
};
