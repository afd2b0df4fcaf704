/*
 * Checks what print_write_out sends to standard output and standard error for a given format, and
 * how write_json_text escapes a string. The fixture builds one zeroed job around an idle easy
 * handle, and expand runs a format against it while both streams are captured. No transfer takes
 * place, so the expected texts are fixed apart from libcurl's own error and version strings.
 */
#include "output/write_out.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "transfer/transfer_list.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// A job whose handle never ran: libcurl answers its defaults.
class WriteOut : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&job, 0, sizeof job);
    job.easy = curl_easy_init();
    job.url = const_cast<char *>("http://example.invalid/x");
    job.url_number = 3;
    job.header_count = 7;
  }
  void TearDown() override { curl_easy_cleanup(job.easy); }
  // Both captures are collected even when `err` is null, because gtest allows one open capture per
  // stream and the next call starts new ones. The flushes push buffered text out before it is read
  // back.
  std::string expand(const char *format, int result, std::string *err = nullptr) {
    CaptureStdout();
    CaptureStderr();
    print_write_out(format, &job, result);
    fflush(stdout);
    fflush(stderr);
    std::string e = GetCapturedStderr();
    if (err)
      *err = e;
    return GetCapturedStdout();
  }
  TransferJob job;
};

// The code prints as three digits, so 0 gives 000. Text that is no complete variable or known
// escape stays as typed: %x, \q, a trailing backslash and an unclosed %{url.
TEST_F(WriteOut, EscapesAndPlainCharacters) {
  struct {
    const char *format;
    const char *out;
  } cases[] = {
      {"%{http_code}\\n", "000\n"},
      {"%{HTTP_CODE}", "000"},
      {"100%% %x %", "100% %x %"},
      {"a\\tb\\rc\\qd\\", "a\tb\rc\\qd\\"},
      {"%{urlnum} %{num_headers} %{exitcode}", "3 7 0"},
      {"%{url}", "http://example.invalid/x"},
      {"open %{url", "open %{url"},
      {"[%{filename_effective}]", "[]"},
      {"[%{errormsg}]", "[]"},
  };
  for (auto &c : cases)
    EXPECT_EQ(expand(c.format, 0), c.out) << c.format;
}

TEST_F(WriteOut, UnknownVariableIsReportedAndSkipped) {
  std::string err;
  EXPECT_EQ(expand("a%{nope}b", 0, &err), "ab");
  EXPECT_EQ(err, "vude: unknown --write-out variable: 'nope'\n");
}

TEST_F(WriteOut, OnErrorAndStreamSwitches) {
  EXPECT_EQ(expand("%{onerror}failed: %{errormsg}", 0), "");
  EXPECT_EQ(expand("%{onerror}failed: %{errormsg}", CURLE_COULDNT_CONNECT),
            std::string("failed: ") + curl_easy_strerror(CURLE_COULDNT_CONNECT));
  // A text in error_text takes precedence over curl_easy_strerror for the same code.
  strcpy(job.error_text, "custom text");
  EXPECT_EQ(expand("%{errormsg}", 7), "custom text");
  std::string err;
  EXPECT_EQ(expand("%{stderr}one%{stdout}two", 0, &err), "two");
  EXPECT_EQ(err, "one");
}

TEST_F(WriteOut, JsonObject) {
  std::string json = expand("%{json}", 0);
  ASSERT_GE(json.size(), 2u);
  EXPECT_EQ(json.front(), '{');
  EXPECT_NE(json.find("\"errormsg\":null,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"http_code\":0,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"urlnum\":3,"), std::string::npos) << json;
  std::string tail = std::string("\"vude_version\":\"") + curl_version() + "\"}";
  EXPECT_EQ(json.substr(json.size() - tail.size()), tail);
  EXPECT_EQ(json.find("\"json\""), std::string::npos);
  EXPECT_EQ(json.find(",,"), std::string::npos);
}

TEST(JsonText, Escapes) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&buffer, &size);
  write_json_text(f, "a\"b\\c\b\t\n\f\r\x01\x1f\xc3\xa9");
  // open_memstream guarantees buffer and size only after a flush or close; the buffer is then the
  // caller's to free.
  fclose(f);
  EXPECT_EQ(std::string(buffer, size), "a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001f\xc3\xa9");
  free(buffer);
}

}  // namespace
