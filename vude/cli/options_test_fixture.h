// Option tests: a run's records (from CliTest) filled by a real argument
// vector, and a way to pretend the library lacks some features.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_test_fixture.h"
#include "cli/dispatch.h"
#include "foundation/library_info.h"

class OptionsTest : public CliTest {
 protected:
  void TearDown() override {
    if (real_info)
      library_info = real_info;
    CliTest::TearDown();
  }
  // Starts again from fresh records, for tables of cases.
  void reset() {
    TearDown();
    SetUp();
  }
  // Runs the argument loop over `args` (without the program name).
  ArgStatus parse(std::vector<const char *> args) {
    args.insert(args.begin(), "vude");
    return parse_arguments(&settings, static_cast<int>(args.size()),
                           const_cast<char **>(args.data()));
  }
  // Makes the options see a library without the feature bits `bits`.
  void remove_features(int bits) {
    real_info = library_info;
    fake_info = *library_info;
    fake_info.features &= ~bits;
    library_info = &fake_info;
  }
  // The messages with wrapped lines joined again (a wrapped line ends in a
  // blank and its continuation repeats the prefix).
  std::string unwrapped() {
    std::string text = messages();
    for (const char *prefix : {" \nWarning: ", " \nvude: "}) {
      size_t at;
      while ((at = text.find(prefix)) != std::string::npos)
        text.replace(at, strlen(prefix), " ");
    }
    return text;
  }
  OptionGroup *group() { return settings.last_group; }
  // The group's string list as a vector, for comparisons.
  static std::vector<std::string> items(const curl_slist *list) {
    std::vector<std::string> out;
    for (; list; list = list->next)
      out.push_back(list->data);
    return out;
  }

  bool used = false;  // for direct dispatch_option calls
  curl_version_info_data *real_info = nullptr;
  curl_version_info_data fake_info{};
};
