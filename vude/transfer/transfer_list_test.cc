#include "transfer/transfer_list.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/library_info.h"
#include "output/transfer_run.h"
#include "transfer/run.h"

namespace {

// Copies of a job's strings, needed because drain frees the job before the test looks at them. A
// null string is stored as "", so an expectation of "" also matches a job that has none.
struct Made {
  std::string url;
  std::string upload;   // "" when none
  std::string output;   // "" when none
  std::string progress;
  std::string separator;
};

// The run whose list the tests fill.
TransferRun list;

// Releases what a job owns (normally the post-transfer step's work).
void discard_job(TransferJob *job) {
  if (job->easy)
    curl_easy_cleanup(job->easy);
  for (OutputSink *sink : {&job->body, &job->header_dump, &job->etag_sink})
    if (sink->opened_here && sink->file_stream)
      fclose(sink->file_stream);
  free(job->url);
  free(job->output_name);
  free(job->upload_name);
  free(job->progress_line);
  free(job->separator_line);
  release_job(&list, job);
}

class TransferList : public ::testing::Test {
 protected:
  void SetUp() override {
    list = TransferRun{};
    ASSERT_EQ(fetch_library_info(), 0);
    memset(&settings_, 0, sizeof settings_);
    settings_.show_errors = -1;
    settings_.error_stream = open_memstream(&messages_, &messages_size_);
    settings_.parallel_max = 50;
    first_ = new_group();
    settings_.first_group = settings_.last_group = settings_.current_group = first_;
    char dir[] = "/tmp/transfer_list_testXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }

  void TearDown() override {
    while (list.head)
      discard_job(list.head);
    release_run_state(&list);
    free_groups(settings_.last_group);
    fclose(settings_.error_stream);
    free(messages_);
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  // Appends a group to the chain without moving current_group, so the walk reaches it through
  // next_group unless the test jumps there itself. The record and its strings come from the heap
  // because free_groups releases them in TearDown.
  OptionGroup *new_group() {
    OptionGroup *group = static_cast<OptionGroup *>(calloc(1, sizeof(OptionGroup)));
    init_group(group);
    group->settings = &settings_;
    group->user_agent = strdup("test");
    group->insecure = true;  // keeps the CA variables of the environment out
    // Skipped for the very first group; SetUp then sets first, last and current itself.
    if (settings_.last_group) {
      settings_.last_group->next_group = group;
      group->prev_group = settings_.last_group;
      settings_.last_group = group;
    }
    return group;
  }

  // Sets each string together with its flag. A null argument leaves both unset, which is how the
  // tests build entries without a URL.
  UrlSpec *add(OptionGroup *group, const char *url, const char *output = nullptr,
               const char *upload = nullptr) {
    UrlSpec *url_entry = new_url_spec(group);
    if (url) {
      url_entry->url = strdup(url);
      url_entry->flags |= URL_HAS_URL;
    }
    if (output) {
      url_entry->output_name = strdup(output);
      url_entry->flags |= URL_HAS_OUTPUT;
    }
    if (upload) {
      url_entry->upload_name = strdup(upload);
      url_entry->flags |= URL_HAS_UPLOAD;
    }
    return url_entry;
  }

  // Creates jobs until none is left or one fails; every job is recorded and
  // released at once, as a serial run does.
  CURLcode drain(std::vector<Made> *made) {
    for (;;) {
      bool added = false;
      CURLcode result = create_next_transfer(&settings_, &list, nullptr, &added);
      if (result != CURLE_OK || !added)
        return result;
      TransferJob *job = list.tail;
      made->push_back({job->url, job->upload_name ? job->upload_name : "",
                       job->output_name ? job->output_name : "",
                       job->progress_line ? job->progress_line : "",
                       job->separator_line ? job->separator_line : ""});
      discard_job(job);
    }
  }

  std::vector<std::string> urls(const std::vector<Made> &made) {
    std::vector<std::string> list;
    for (const Made &m : made)
      list.push_back(m.url);
    return list;
  }

  // The flush is what brings messages_ and messages_size_ up to date. The text accumulates over
  // the whole test, so after several failures search it instead of comparing it whole.
  std::string messages() {
    fflush(settings_.error_stream);
    return std::string(messages_, messages_size_);
  }

  RunSettings settings_;
  // The group under test; repointed when a test starts a new scenario.
  OptionGroup *first_ = nullptr;
  char *messages_ = nullptr;
  size_t messages_size_ = 0;
  std::string dir_;
};

TEST_F(TransferList, UploadNamesTimesUrlsInOrder) {
  add(first_, "ftp://h/[1-3]/", nullptr, "{a,b}.txt");
  std::vector<Made> made;
  ASSERT_EQ(drain(&made), CURLE_OK);
  EXPECT_EQ(urls(made), (std::vector<std::string>{"ftp://h/1/a.txt", "ftp://h/2/a.txt",
                                                   "ftp://h/3/a.txt", "ftp://h/1/b.txt",
                                                   "ftp://h/2/b.txt", "ftp://h/3/b.txt"}));
  EXPECT_EQ(made[3].upload, "b.txt");
  EXPECT_GE(list.jobs_created, 6u);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(first_->upload_glob, nullptr);
  EXPECT_EQ(first_->url_glob, nullptr);
}

TEST_F(TransferList, EachEntryCountsItsOwnUploads) {
  // The two upload names of the first entry must not make the second entry
  // (which has no upload) run twice.
  add(first_, "ftp://h/up/", nullptr, "{a,b}");
  add(first_, "ftp://h/plain");
  std::vector<Made> made;
  ASSERT_EQ(drain(&made), CURLE_OK);
  EXPECT_EQ(urls(made),
            (std::vector<std::string>{"ftp://h/up/a", "ftp://h/up/b", "ftp://h/plain"}));
  EXPECT_EQ(made[2].upload, "");
}

TEST_F(TransferList, GroupsEntriesWithoutUrlAndGlobOff) {
  add(first_, "file:///a[1-2]");
  OptionGroup *second = new_group();
  // Applies to this group alone: a[1-2] in the first group expands to two jobs, while b[1-2] stays
  // literal and gives one.
  second->globoff = true;
  add(second, "file:///b[1-2]");
  add(second, nullptr, "unclaimed");
  std::vector<Made> made;
  ASSERT_EQ(drain(&made), CURLE_OK);
  EXPECT_EQ(urls(made),
            (std::vector<std::string>{"file:///a1", "file:///a2", "file:///b[1-2]"}));
  // The finished walk ends on null, so a test that wants more jobs from a new group must set
  // current_group again.
  EXPECT_EQ(settings_.current_group, nullptr);
}

TEST_F(TransferList, NoUrlInGroup) {
  // An entry without a URL is passed over when its group has another one with a URL, as in the
  // previous test; a group with no URL at all is an error.
  add(first_, nullptr, "out");
  std::vector<Made> made;
  EXPECT_EQ(drain(&made), CURLE_FAILED_INIT);
  EXPECT_EQ(messages(),
            "vude: no URL specified!\nvude: try 'vude --help' for more information\n");
}

TEST_F(TransferList, PositionLinesAndSeparators) {
  add(first_, "file:///p{1,2}");
  std::vector<Made> made;
  ASSERT_EQ(drain(&made), CURLE_OK);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].progress, "\n[1/2]: file:///p1 --> <stdout>");
  EXPECT_EQ(made[1].progress, "\n[2/2]: file:///p2 --> <stdout>");
  EXPECT_EQ(made[1].separator, "--_vude_--file:///p2");

  // Output files get positions but no separator; silence drops both; a
  // single URL gets neither.
  settings_.current_group = first_ = new_group();
  // #1 stands for the current value of the first pattern in the URL, so q{1,2} writes to o_1 and
  // o_2.
  std::string out = dir_ + "/o_#1";
  add(first_, "file:///q{1,2}", out.c_str());
  add(first_, "file:///single");
  made.clear();
  ASSERT_EQ(drain(&made), CURLE_OK);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0].output, dir_ + "/o_1");
  EXPECT_EQ(made[1].progress, "\n[2/2]: file:///q2 --> " + dir_ + "/o_2");
  EXPECT_EQ(made[1].separator, "");
  EXPECT_EQ(made[2].progress, "");

  settings_.current_group = first_ = new_group();
  settings_.mute = true;
  add(first_, "file:///s{1,2}");
  made.clear();
  ASSERT_EQ(drain(&made), CURLE_OK);
  EXPECT_EQ(made[0].progress + made[0].separator, "");
}

TEST_F(TransferList, GetFieldsJoinTheQuery) {
  // The fields are joined with ? when the URL has no query and with & when it has one. A bare host
  // also gains a slash, and a slash inside the query, as in x=1/y, does not count as part of the
  // path.
  struct Case {
    const char *url, *expected;
  } cases[] = {
      {"http://h", "http://h/?a=1&b=2"},
      {"http://h/dir/file", "http://h/dir/file?a=1&b=2"},
      {"http://h/dir/q?x=1", "http://h/dir/q?x=1&a=1&b=2"},
      {"http://h/p?x=1/y", "http://h/p?x=1/y&a=1&b=2"},
      {"http://h?x=1", "http://h?x=1&a=1&b=2"},
  };
  for (const Case &c : cases) {
    settings_.current_group = first_ = new_group();
    first_->use_get = true;
    first_->post_data = strdup("a=1&b=2");
    add(first_, c.url);
    add(first_, c.url);
    std::vector<Made> made;
    ASSERT_EQ(drain(&made), CURLE_OK);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].url, c.expected);
    EXPECT_EQ(made[1].url, c.expected);  // every URL of the group gets the fields
    EXPECT_EQ(first_->request_kind, REQUEST_GET);
  }
}

TEST_F(TransferList, RequestKindConflict) {
  first_->post_data = strdup("x");
  // The post data asks for one request kind and this field already holds another, so creation
  // fails before any job is handed out.
  first_->request_kind = REQUEST_MULTIPART_POST;
  add(first_, "http://h/");
  std::vector<Made> made;
  EXPECT_EQ(drain(&made), CURLE_FAILED_INIT);
  EXPECT_NE(messages().find("You can only select one HTTP request method!"), std::string::npos);
  EXPECT_TRUE(made.empty());
}

TEST_F(TransferList, RemoteNames) {
  std::string cwd_dir = dir_;
  first_->output_dir = strdup(cwd_dir.c_str());
  UrlSpec *url_entry = add(first_, "http://h/dir/file.txt?v=1");
  url_entry->flags |= URL_USE_REMOTE_NAME;
  std::vector<Made> made;
  ASSERT_EQ(drain(&made), CURLE_OK);
  EXPECT_EQ(made[0].output, cwd_dir + "/file.txt?v=1");

  settings_.current_group = first_ = new_group();
  url_entry = add(first_, "http://h/dir/");
  url_entry->flags |= URL_USE_REMOTE_NAME;
  made.clear();
  EXPECT_EQ(drain(&made), CURLE_WRITE_ERROR);
  EXPECT_EQ(messages(), "vude: Remote file name has no length!\n");
  // The job stays on the list for the leftover handling.
  ASSERT_NE(list.head, nullptr);
  discard_job(list.head);

  // With --remote-header-name the name may come later from the server.
  settings_.current_group = first_ = new_group();
  first_->remote_header_name = true;
  url_entry = add(first_, "http://h/dir/");
  url_entry->flags |= URL_USE_REMOTE_NAME;
  made.clear();
  EXPECT_EQ(drain(&made), CURLE_OK);
  ASSERT_EQ(made.size(), 1u);
}

TEST_F(TransferList, ResumeFromTheFileSize) {
  std::string path = dir_ + "/partial";
  FILE *file = fopen(path.c_str(), "wb");
  fwrite(std::string(100, 'x').data(), 1, 100, file);
  fclose(file);
  first_->resume = first_->resume_from_size = true;
  add(first_, "http://h/partial", path.c_str());
  bool added = false;
  ASSERT_EQ(create_next_transfer(&settings_, &list, nullptr, &added), CURLE_OK);
  ASSERT_TRUE(added);
  TransferJob *job = list.tail;
  EXPECT_EQ(first_->resume_offset, 100);
  EXPECT_EQ(job->body.initial_size, 100);
  EXPECT_TRUE(job->body.opened_here);
  EXPECT_NE(job->body.file_stream, nullptr);
  discard_job(job);

  // A missing file starts at 0 and is not created yet.
  std::string missing = dir_ + "/missing";
  settings_.current_group = first_ = new_group();
  first_->resume = first_->resume_from_size = true;
  add(first_, "http://h/missing", missing.c_str());
  ASSERT_EQ(create_next_transfer(&settings_, &list, nullptr, &added), CURLE_OK);
  job = list.tail;
  EXPECT_EQ(first_->resume_offset, 0);
  EXPECT_EQ(job->body.file_stream, nullptr);
  EXPECT_STREQ(job->body.path, missing.c_str());
  EXPECT_NE(access(missing.c_str(), F_OK), 0);
}

TEST_F(TransferList, RetryStateAndLinks) {
  first_->retry_count = 3;
  add(first_, "file:///one");
  add(first_, "file:///two");
  bool added = false;
  ASSERT_EQ(create_next_transfer(&settings_, &list, nullptr, &added), CURLE_OK);
  ASSERT_EQ(create_next_transfer(&settings_, &list, nullptr, &added), CURLE_OK);
  TransferJob *one = list.head, *two = list.tail;
  ASSERT_NE(one, two);
  EXPECT_EQ(one->next, two);
  EXPECT_EQ(two->prev, one);
  EXPECT_EQ(one->retries_left, 3);
  EXPECT_EQ(one->retry_delay_ms, 1000);
  EXPECT_EQ(one->retry_delay_default_ms, 1000);
  EXPECT_EQ(two->url_number, one->url_number + 1);
  EXPECT_EQ(one->body.file_stream, stdout);
  EXPECT_EQ(one->header_dump.file_stream, stdout);
  discard_job(one);
  EXPECT_EQ(list.head, two);
  EXPECT_EQ(two->prev, nullptr);
  ASSERT_EQ(create_next_transfer(&settings_, &list, nullptr, &added), CURLE_OK);
  EXPECT_FALSE(added);
}

TEST_F(TransferList, EtagCompareHeaderIsSetOncePerGroup) {
  std::string etag = dir_ + "/etag";
  FILE *file = fopen(etag.c_str(), "w");
  fputs("\"v1\"\n", file);
  fclose(file);
  first_->etag_compare_file = strdup(etag.c_str());
  add(first_, "file:///e[1-3]");
  std::vector<Made> made;
  ASSERT_EQ(drain(&made), CURLE_OK);
  ASSERT_EQ(made.size(), 3u);
  ASSERT_NE(first_->headers, nullptr);
  EXPECT_STREQ(first_->headers->data, "If-None-Match: \"v1\"");
  EXPECT_EQ(first_->headers->next, nullptr);

  struct Case {
    const char *content;  // none: no file
    bool save;
    CURLcode result;
    const char *header;
  } cases[] = {
      {nullptr, true, CURLE_OK, "If-None-Match: \"\""},
      {"", false, CURLE_OK, "If-None-Match: \"\""},
      {"\n", false, CURLE_OK, "If-None-Match;"},
      {nullptr, false, CURLE_READ_ERROR, nullptr},
  };
  for (const Case &c : cases) {
    std::string path = dir_ + "/etag_case";
    unlink(path.c_str());
    if (c.content) {
      file = fopen(path.c_str(), "w");
      fputs(c.content, file);
      fclose(file);
    }
    settings_.current_group = first_ = new_group();
    first_->etag_compare_file = strdup(path.c_str());
    if (c.save)
      first_->etag_save_file = strdup((dir_ + "/saved").c_str());
    add(first_, "file:///x");
    made.clear();
    EXPECT_EQ(drain(&made), c.result) << (c.content ? c.content : "(none)");
    if (c.header) {
      ASSERT_NE(first_->headers, nullptr);
      EXPECT_STREQ(first_->headers->data, c.header);
    } else {
      EXPECT_EQ(first_->headers, nullptr);
      EXPECT_NE(messages().find("vude: Failed to open " + path + "\n"), std::string::npos);
    }
    while (list.head)
      discard_job(list.head);
  }
}

TEST_F(TransferList, HeaderDumpTruncatesOnceThenAppends) {
  std::string dump = dir_ + "/headers";
  FILE *file = fopen(dump.c_str(), "w");
  fputs("stale\n", file);
  fclose(file);
  first_->header_dump_file = strdup(dump.c_str());
  add(first_, "file:///d1");
  add(first_, "file:///d2");
  bool added = false;
  ASSERT_EQ(create_next_transfer(&settings_, &list, nullptr, &added), CURLE_OK);
  fputs("one\n", list.tail->header_dump.file_stream);
  discard_job(list.tail);
  ASSERT_EQ(create_next_transfer(&settings_, &list, nullptr, &added), CURLE_OK);
  fputs("two\n", list.tail->header_dump.file_stream);
  discard_job(list.tail);
  char content[64] = {};
  file = fopen(dump.c_str(), "r");
  size_t got = fread(content, 1, sizeof content - 1, file);
  fclose(file);
  EXPECT_EQ(std::string(content, got), "one\ntwo\n");

  settings_.current_group = first_ = new_group();
  first_->header_dump_file = strdup((dir_ + "/no/such/dir").c_str());
  add(first_, "file:///d3");
  EXPECT_EQ(create_next_transfer(&settings_, &list, nullptr, &added), CURLE_WRITE_ERROR);
  EXPECT_NE(messages().find("Warning: Failed to open " + dir_ + "/no/such/dir\n"),
            std::string::npos);
}

TEST_F(TransferList, ManyUrlsAreMadeOneAtATime) {
  // A pattern of a million URLs yields its first job at once; jobs are made
  // only when asked for.
  add(first_, "file:///m[1-1000000]");
  bool added = false;
  ASSERT_EQ(create_next_transfer(&settings_, &list, nullptr, &added), CURLE_OK);
  ASSERT_TRUE(added);
  EXPECT_EQ(list.head, list.tail);
  EXPECT_STREQ(list.tail->url, "file:///m1");
  EXPECT_EQ(first_->url_count, 1000000);
  discard_job(list.tail);
  ASSERT_EQ(create_next_transfer(&settings_, &list, nullptr, &added), CURLE_OK);
  EXPECT_STREQ(list.tail->url, "file:///m2");
  EXPECT_EQ(first_->url_index, 2);
}

TEST_F(TransferList, PatternErrorReleasesTheWalk) {
  // The range is never closed, which makes the pattern invalid. The 3 in the expected message is
  // the value of CURLE_URL_MALFORMAT.
  add(first_, "file:///bad[1-");
  std::vector<Made> made;
  EXPECT_EQ(drain(&made), CURLE_URL_MALFORMAT);
  EXPECT_EQ(first_->url_glob, nullptr);
  EXPECT_NE(messages().find("vude: (3) "), std::string::npos);
}

}  // namespace
