#include "cli/dispatch.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "cli/cli_test_fixture.h"
#include "cli/option_table.h"

namespace {

class Dispatch : public CliTest {
 protected:
  ArgStatus dispatch(const char *word, const char *next = nullptr) {
    // Cleared before each call, so a true left by the previous word cannot satisfy a later check.
    used_next = false;
    // The last group is looked up at each call, so words dispatched after a new group has started
    // land in that group.
    return dispatch_option(word, next, &used_next, &settings, settings.last_group);
  }
  ArgStatus parse(std::vector<const char *> args) {
    // Stands in for argv[0], which the argument loop skips. The vector is a copy, so the caller's
    // list is not changed.
    args.insert(args.begin(), "vude");
    return parse_arguments(&settings, static_cast<int>(args.size()),
                           const_cast<char **>(args.data()));
  }
  bool used_next = false;
};

TEST(OptionTable, NamesAndLettersAreUnique) {
  for (size_t i = 0; i < kOptionCount; i++) {
    for (size_t j = i + 1; j < kOptionCount; j++) {
      // Lookup ignores case, so the comparison does too: two names differing only in case could
      // not be told apart.
      EXPECT_FALSE(curl_strequal(kOptionTable[i].long_name, kOptionTable[j].long_name))
          << kOptionTable[i].long_name;
      // Letter 0 means the row has no short form, and many rows may share it.
      if (kOptionTable[i].letter) {
        EXPECT_NE(kOptionTable[i].letter, kOptionTable[j].letter) << kOptionTable[i].long_name;
      }
    }
  }
}

// An abbreviation is accepted when it leads to one row. "verb" can only be verbose, while "ver"
// also begins version and is ambiguous. A name matched in full wins even when longer names begin
// with it. "output=file" is looked up as one name, since "=" does not split off a value.
TEST(OptionTable, LongLookup) {
  struct Case {
    const char *name;
    ArgStatus status;
    const char *found;
  } cases[] = {
      {"VERBOSE", ARG_OK, "verbose"},
      {"verb", ARG_OK, "verbose"},
      {"ver", ARG_AMBIGUOUS, nullptr},
      {"http1", ARG_AMBIGUOUS, nullptr},
      {"http2", ARG_OK, "http2"},  // exact beats http2-prior-knowledge
      {"proxy", ARG_OK, "proxy"},  // exact beats proxy-user and the rest
      {"proxy-u", ARG_OK, "proxy-user"},
      {"out", ARG_AMBIGUOUS, nullptr},  // output and output-dir
      {"krb4", ARG_OK, "krb4"},
      {"output=file", ARG_UNKNOWN, nullptr},
      {"nosuchoption", ARG_UNKNOWN, nullptr},
  };
  for (const Case &c : cases) {
    // Starts as null for each case, so a row found for an earlier name cannot pass for this one.
    const OptionRow *row = nullptr;
    EXPECT_EQ(find_long_option(c.name, strlen(c.name), &row), c.status) << c.name;
    if (c.found) {
      ASSERT_NE(row, nullptr) << c.name;
      EXPECT_STREQ(row->long_name, c.found);
    }
  }
}

TEST(OptionTable, AliasesDoTheSame) {
  const char *pairs[][2] = {{"krb", "krb4"}, {"ftp-ssl", "ssl"}, {"ftp-ssl-reqd", "ssl-reqd"},
                            {"socks5-gssapi-service", "proxy-service-name"}};
  for (auto &pair : pairs) {
    const OptionRow *a = nullptr, *b = nullptr;
    ASSERT_EQ(find_long_option(pair[0], strlen(pair[0]), &a), ARG_OK);
    ASSERT_EQ(find_long_option(pair[1], strlen(pair[1]), &b), ARG_OK);
    EXPECT_EQ(a->handler, b->handler) << pair[1];
    EXPECT_EQ(a->store, b->store) << pair[1];
    EXPECT_EQ(a->field, b->field) << pair[1];
  }
}

// The "no-" prefix itself is matched with its case, so "--NO-verbose" is looked up as a whole and
// not found. The name behind it may be in any case but must be complete, which is why "--no-verb"
// fails although "--verb" would work.
TEST_F(Dispatch, NoPrefixOnlyBeforeFullBooleanNames) {
  EXPECT_EQ(dispatch("--verbose"), ARG_OK);
  EXPECT_EQ(settings.trace_kind, TRACE_PLAIN);
  EXPECT_EQ(dispatch("--no-VERBOSE"), ARG_OK);
  EXPECT_EQ(settings.trace_kind, TRACE_NONE);
  EXPECT_EQ(dispatch("--NO-verbose"), ARG_UNKNOWN);
  EXPECT_EQ(dispatch("--no-verb"), ARG_UNKNOWN);
  // The refusal comes before the next argument is taken, so "x" stays unused.
  EXPECT_EQ(dispatch("--no-data", "x"), ARG_NOT_BOOLEAN);
  EXPECT_FALSE(used_next);
  EXPECT_EQ(dispatch("--no-next"), ARG_NOT_BOOLEAN);
}

TEST_F(Dispatch, ValuesOfLongAndShortForms) {
  EXPECT_EQ(dispatch("--output"), ARG_REQUIRES_PARAMETER);
  EXPECT_EQ(dispatch("-o"), ARG_REQUIRES_PARAMETER);
  EXPECT_EQ(dispatch("-"), ARG_UNKNOWN);
  EXPECT_EQ(dispatch("-%"), ARG_UNKNOWN);

  EXPECT_EQ(dispatch("--output", "one"), ARG_OK);
  EXPECT_TRUE(used_next);
  // The rest of the word is the value, here "two", so the following argument is left for the loop
  // to handle as its own word.
  EXPECT_EQ(dispatch("-otwo", "unused"), ARG_OK);
  EXPECT_FALSE(used_next);
  // Options of a cluster run in order; the letter taking a value ends it.
  EXPECT_EQ(dispatch("-sSo", "three"), ARG_OK);
  // In "-sSo" the s sets mute, the S sets show_errors, and the o finds no letters behind it and so
  // takes "three" from the next argument.
  EXPECT_TRUE(used_next);
  EXPECT_TRUE(settings.mute);
  EXPECT_EQ(settings.show_errors, 1);
  // A value-less option ignores the next argument.
  EXPECT_EQ(dispatch("-v", "four"), ARG_OK);
  EXPECT_FALSE(used_next);

  // No URL was given, so each -o found the earlier entries already holding an output name and
  // added a new one, in order.
  std::vector<std::string> names;
  for (UrlSpec *url_entry = first()->urls; url_entry; url_entry = url_entry->next)
    names.push_back(url_entry->output_name);
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(messages(), "");
}

// Rows without a handler store into their field: a later value replaces an
// earlier one (the replaced string is freed, and the last one goes with the
// group, which the sanitizer and valgrind runs check), a "--no-" form clears
// a flag, and a number must be a non-negative whole one.
TEST_F(Dispatch, StoredRowsReplaceTheirValue) {
  char *group = reinterpret_cast<char *>(first());
  size_t rows = 0;
  for (size_t i = 0; i < kOptionCount; i++) {
    const OptionRow &row = kOptionTable[i];
    std::string word = std::string("--") + row.long_name;
    void *field = group + row.field;
    switch (row.store) {
    case STORE_STRING:
      EXPECT_EQ(dispatch(word.c_str(), "first"), ARG_OK) << word;
      EXPECT_EQ(dispatch(word.c_str(), "second"), ARG_OK) << word;
      EXPECT_STREQ(*static_cast<char **>(field), "second") << word;
      break;
    case STORE_FLAG:
      EXPECT_EQ(dispatch(word.c_str()), ARG_OK) << word;
      EXPECT_TRUE(*static_cast<bool *>(field)) << word;
      EXPECT_EQ(dispatch(("--no-" + std::string(row.long_name)).c_str()), ARG_OK) << word;
      EXPECT_FALSE(*static_cast<bool *>(field)) << word;
      break;
    case STORE_NUMBER:
      EXPECT_EQ(dispatch(word.c_str(), "7"), ARG_OK) << word;
      EXPECT_EQ(dispatch(word.c_str(), "-1"), ARG_NEGATIVE_NUMBER) << word;
      EXPECT_EQ(dispatch(word.c_str(), "x"), ARG_BAD_NUMBER) << word;
      EXPECT_EQ(*static_cast<int *>(field), 7) << word;
      break;
    case STORE_BY_HANDLER:
      EXPECT_NE(row.handler, nullptr) << word;
      continue;
    }
    rows++;
  }
  EXPECT_GT(rows, 0u);
}

// The value "-x" draws the warning whether or not it is attached, yet is still stored as given. A
// lone "-" is accepted quietly, and --url takes "-y" without a warning.
TEST_F(Dispatch, FileNamesThatLookLikeFlagsWarn) {
  EXPECT_EQ(dispatch("-o-x"), ARG_OK);
  EXPECT_EQ(dispatch("-o", "-"), ARG_OK);
  EXPECT_EQ(dispatch("--url", "-y"), ARG_OK);  // not a file name option
  EXPECT_EQ(messages(), "Warning: The file name argument '-x' looks like a flag.\n");
  EXPECT_STREQ(first()->urls->output_name, "-x");
  EXPECT_STREQ(first()->urls->next->output_name, "-");
}

TEST_F(Dispatch, UrlsAndOutputsPairInOrder) {
  // Outputs and URLs each fill the first entry that lacks one. The two -o options create entries 1
  // and 2, u1 and u2 then complete them, and the last -o finds no entry without an output and
  // appends a third.
  ASSERT_EQ(parse({"-o", "a", "-o", "b", "u1", "u2", "-o", "c"}), ARG_OK);
  UrlSpec *a = first()->urls;
  ASSERT_NE(a, nullptr);
  UrlSpec *b = a->next;
  ASSERT_NE(b, nullptr);
  UrlSpec *c = b->next;
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(a->url, "u1");
  EXPECT_STREQ(a->output_name, "a");
  EXPECT_STREQ(b->url, "u2");
  EXPECT_STREQ(b->output_name, "b");
  EXPECT_EQ(c->url, nullptr);
  EXPECT_STREQ(c->output_name, "c");
  EXPECT_EQ(c->next, nullptr);
}

TEST_F(Dispatch, RemoteNamesAndUploads) {
  // Uploads fill entries in the same way: the empty -T goes to u1 and marks it as having no upload
  // file, and "up" goes to u2. Nothing is left for u3, which keeps only its URL and the
  // remote-name default.
  ASSERT_EQ(parse({"u1", "-O", "-o", "x", "--remote-name-all", "u2", "u3", "-T", "", "-T",
                   "up"}),
            ARG_OK);
  UrlSpec *u1 = first()->urls;
  UrlSpec *u2 = u1->next;
  UrlSpec *u3 = u2->next;
  EXPECT_EQ(u1->flags, URL_HAS_URL | URL_HAS_OUTPUT | URL_USE_REMOTE_NAME | URL_HAS_UPLOAD |
                           URL_NO_UPLOAD_FILE);
  EXPECT_EQ(u1->upload_name, nullptr);
  // -o clears the remote-name flag that --remote-name-all gave the entry.
  EXPECT_EQ(u2->flags, URL_HAS_URL | URL_HAS_OUTPUT | URL_HAS_UPLOAD);
  EXPECT_STREQ(u2->output_name, "x");
  EXPECT_STREQ(u2->upload_name, "up");
  EXPECT_EQ(u3->flags, URL_HAS_URL | URL_USE_REMOTE_NAME);
}

TEST_F(Dispatch, NextStartsAGroupOnlyAfterAUrl) {
  // The first "-:" finds no URL and does nothing. The second follows u1 and starts a group, and
  // "--next" then finds that group still empty, so u2 goes into group two rather than three.
  ASSERT_EQ(parse({"-:", "u1", "-:", "--next", "u2"}), ARG_OK);
  ASSERT_EQ(group_count(), 2);
  OptionGroup *second = first()->next_group;
  EXPECT_EQ(second->prev_group, first());
  EXPECT_EQ(second->settings, &settings);
  EXPECT_STREQ(second->urls->url, "u2");
  EXPECT_EQ(second->max_redirs, 50);  // a fresh group starts from the defaults
  EXPECT_EQ(settings.last_group, second);
}

TEST_F(Dispatch, DoubleDashEndsOptions) {
  ASSERT_EQ(parse({"--", "-x", "--verbose"}), ARG_OK);
  EXPECT_STREQ(first()->urls->url, "-x");
  EXPECT_STREQ(first()->urls->next->url, "--verbose");
  EXPECT_EQ(settings.trace_kind, TRACE_NONE);
}

TEST_F(Dispatch, RequestsStopTheLoop) {
  // -h takes "-v" as its help category, so it is never run as an option. -V takes no value and the
  // loop ends before reaching "-v"; both ways the trace stays off.
  EXPECT_EQ(parse({"-h", "-v"}), ARG_HELP_REQUESTED);
  EXPECT_STREQ(settings.help_category, "-v");
  EXPECT_EQ(settings.trace_kind, TRACE_NONE);
  EXPECT_EQ(parse({"-V", "-v"}), ARG_VERSION_REQUESTED);
  EXPECT_EQ(settings.trace_kind, TRACE_NONE);
  // The word "list" is recognised in any case and asks for the engine list instead of naming an
  // engine.
  EXPECT_EQ(parse({"--engine", "LIST", "-v"}), ARG_ENGINES_REQUESTED);
  EXPECT_EQ(parse({"--no-help", "--no-version", "u"}), ARG_OK);
  EXPECT_EQ(messages(), "");
}

// The error line quotes the word as it was typed, so "-vo" is named whole although only its o
// lacks a value. Messages printed by a handler come before that line.
TEST_F(Dispatch, ErrorLines) {
  struct Case {
    std::vector<const char *> args;
    const char *line;
  } cases[] = {
      {{"--ver"}, "vude: option --ver: is ambiguous\n"},
      {{"u", "--bogus", "-v"}, "vude: option --bogus: is unknown\n"},
      {{"-"}, "vude: option -: is unknown\n"},
      {{"--no-data"}, "vude: option --no-data: used '--no-' for option that isn't a boolean\n"},
      {{"-vo"}, "vude: option -vo: requires parameter\n"},
      {{"--output=file"}, "vude: option --output=file: is unknown\n"},
      {{"--libcurl", "x"},
       "Warning: --libcurl option was disabled at build-time!\n"
       "vude: option --libcurl: is unknown\n"},
      {{"--metalink"}, "vude: --metalink is disabled\nvude: option --metalink: is badly used here\n"},
      {{"--no-metalink"},
       "vude: --metalink is disabled\nvude: option --no-metalink: is badly used here\n"},
  };
  for (const Case &c : cases) {
    clear_messages();
    // "-vo" turns tracing on before it fails. Resetting the kind keeps a later case from picking
    // up an override warning because of it.
    settings.trace_kind = TRACE_NONE;
    EXPECT_NE(parse(c.args), ARG_OK);
    EXPECT_EQ(messages(),
              std::string(c.line) + "vude: try 'vude --help' for more information\n")
        << c.args[0];
  }
}

TEST_F(Dispatch, HeaderNameConflictsOfTheLastGroup) {
  // The fields are set directly, because the conflict is checked on the finished group after the
  // loop and not when an option is handled.
  first()->remote_header_name = true;
  first()->include_headers = true;
  EXPECT_EQ(parse({"u"}), ARG_INCLUDE_WITH_HEADER_NAME);
  EXPECT_EQ(messages(),
            "vude: --include and --remote-header-name cannot be combined\n"
            "vude: try 'vude --help' for more information\n");
  first()->include_headers = false;
  first()->resume_from_size = true;
  // An empty argument list still reaches the final check.
  EXPECT_EQ(parse({}), ARG_RESUME_WITH_HEADER_NAME);
  // Only the last group is checked.
  EXPECT_EQ(parse({"--next", "u2"}), ARG_OK);
}

TEST_F(Dispatch, RunWideMessageOptions) {
  struct Case {
    std::vector<const char *> args;
    int show_errors;
    bool mute;
  } cases[] = {
      {{"-s"}, 0, true},
      {{"-s", "-S"}, 1, true},
      {{"-S", "-s"}, 1, true},
      {{"--no-silent"}, 1, false},
      {{"-S", "--no-show-error"}, 0, false},
  };
  for (const Case &c : cases) {
    // -1 stands for not yet decided. From there -s gives 0 and --no-silent gives 1, but -s leaves
    // a 1 set by an earlier -S alone, so the order of the two does not matter.
    settings.show_errors = -1;
    settings.mute = false;
    ASSERT_EQ(parse(c.args), ARG_OK);
    EXPECT_EQ(settings.show_errors, c.show_errors) << c.args[0] << " " << c.args.size();
    EXPECT_EQ(settings.mute, c.mute) << c.args[0] << " " << c.args.size();
    EXPECT_EQ(settings.progress_off, c.mute);
  }
}

TEST_F(Dispatch, VerboseAfterTrace) {
  settings.trace_kind = TRACE_ASCII;
  settings.trace_file_name = strdup("dump");
  // Only the first -v replaces another kind of trace. The second finds TRACE_PLAIN already set and
  // adds no second warning.
  ASSERT_EQ(parse({"-v", "-v"}), ARG_OK);
  EXPECT_EQ(messages(), "Warning: -v, --verbose overrides an earlier trace/verbose option\n");
  EXPECT_STREQ(settings.trace_file_name, "%");
  EXPECT_EQ(settings.trace_kind, TRACE_PLAIN);
}

TEST_F(Dispatch, StderrRedirectsMessages) {
  char path[] = "/tmp/vude-stderr-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // mkstemp is used only to create a file with a unique name; the option opens it again by that
  // name.
  close(fd);
  // Kept because --stderr replaces the stream that messages() relies on; it is put back before the
  // last part.
  FILE *memory = settings.error_stream;
  ASSERT_EQ(parse({"--stderr", path, "--test-event"}), ARG_OK);
  EXPECT_TRUE(settings.error_stream_opened);
  ASSERT_EQ(parse({"--stderr", "-"}), ARG_OK);  // closes the file at once
  EXPECT_EQ(settings.error_stream, stdout);
  EXPECT_FALSE(settings.error_stream_opened);
  // Readable by now, because switching to "-" closed the file and so flushed the buffered warning
  // into it.
  FILE *written = fopen(path, "r");
  char line[100] = "";
  ASSERT_TRUE(fgets(line, sizeof line, written));
  fclose(written);
  unlink(path);
  EXPECT_STREQ(line, "Warning: --test-event is ignored unless a debug build!\n");

  settings.error_stream = memory;
  // A file that cannot be opened is only a warning: parsing succeeds and the old stream stays in
  // use.
  ASSERT_EQ(parse({"--stderr", "/nonexistent/dir/file"}), ARG_OK);
  EXPECT_EQ(settings.error_stream, memory);
  EXPECT_EQ(messages(), "Warning: Failed to open /nonexistent/dir/file!\n");
}

}  // namespace
