#include "transfer/url_helpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

// Covers the prefix match: letter case is ignored, while "http:/h/" fails because its second slash
// is missing. Without an upload name the scheme does not matter.
TEST(ExpectsOutput, OnlyHttpUploadsProduceOutput) {
  EXPECT_TRUE(expects_output("ftp://h/f", nullptr));
  EXPECT_TRUE(expects_output("HTTP://h/", "file"));
  EXPECT_TRUE(expects_output("https://h/", "file"));
  EXPECT_FALSE(expects_output("ftp://h/", "file"));
  EXPECT_FALSE(expects_output("file:///tmp/x", "file"));
  EXPECT_FALSE(expects_output("http:/h/", "file"));
}

TEST(IsStdinName, DashAndDot) {
  EXPECT_TRUE(is_stdin_name("-"));
  EXPECT_TRUE(is_stdin_name("."));
  EXPECT_FALSE(is_stdin_name("./x"));
  EXPECT_FALSE(is_stdin_name("--"));
}

TEST(AppendUploadName, Cases) {
  // Covers a URL with a trailing slash, one with no path, one that already names a file, and
  // upload names with either kind of separator.
  struct Case {
    const char *url, *upload, *expected;
  } cases[] = {
      {"http://h/dir/", "sub/dir/file.txt", "http://h/dir/file.txt"},
      {"http://h", "sub/file.txt", "http://h/file.txt"},
      {"http://h/dir/name", "file.txt", "http://h/dir/name"},
      {"ftp://h/", "my file", "ftp://h/my%20file"},
      {"ftp://h/", "c:\\up\\load.bin", "ftp://h/load.bin"},
      {"ftp://h/", "a\\b/c", "ftp://h/c"},
      {"host", "f", "host/f"},
  };
  for (const Case &c : cases) {
    // The helper may free its argument, so each case needs a copy from malloc rather than the
    // literal. The result is either that copy or its replacement, so one free is enough.
    char *url = strdup(c.url);
    char *result = append_upload_name(url, c.upload);
    ASSERT_NE(result, nullptr) << c.url;
    EXPECT_STREQ(result, c.expected) << c.url << " + " << c.upload;
    free(result);
  }
}

TEST(RemoteFileName, Cases) {
  // The query is not cut off before the search: "f.php?x=1&y=/2" gives "2" because its last slash
  // is inside the query. A text without a separator after the scheme gives an empty name.
  struct Case {
    const char *url, *expected;
  } cases[] = {
      {"http://h", ""},
      {"http://h/", ""},
      {"http://h/a/file.tar.gz", "file.tar.gz"},
      {"http://h/a/f.php?x=1&y=/2", "2"},
      {"http://h/get.cgi?file=a", "get.cgi?file=a"},
      {"http://h/dir\\win.txt", "win.txt"},
      {"http://h/a\\b/c", "c"},
      {"plain", ""},
  };
  for (const Case &c : cases) {
    char *name = nullptr;
    ASSERT_EQ(remote_file_name(&name, c.url), CURLE_OK);
    EXPECT_STREQ(name, c.expected) << c.url;
    free(name);
  }
}

TEST(SetNonblocking, TogglesFlag) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_GE(set_nonblocking(fds[0], true), 0);
  // The flag is read back from the descriptor, as a non-negative return does not prove that it
  // changed.
  EXPECT_TRUE(fcntl(fds[0], F_GETFL) & O_NONBLOCK);
  EXPECT_GE(set_nonblocking(fds[0], false), 0);
  EXPECT_FALSE(fcntl(fds[0], F_GETFL) & O_NONBLOCK);
  close(fds[0]);
  close(fds[1]);
  // The descriptor is closed by now, so reading its flags fails and the negative result must come
  // through.
  EXPECT_LT(set_nonblocking(fds[0], true), 0);
}

TEST(CanMultiplex, SchemeAndHttpVersion) {
  struct Case {
    const char *url, *default_protocol;
    long version;
    bool expected;
  } cases[] = {
      {"https://h/", nullptr, CURL_HTTP_VERSION_2TLS, true},
      {"HTTPS://h/", nullptr, CURL_HTTP_VERSION_2_0, true},
      {"https://h/", nullptr, CURL_HTTP_VERSION_3, true},
      {"https://h/", nullptr, CURL_HTTP_VERSION_1_1, false},
      {"https://h/", nullptr, CURL_HTTP_VERSION_NONE, false},  // libcurl without HTTP/2
      {"http://h/", nullptr, CURL_HTTP_VERSION_2TLS, false},
      {"http://h/", nullptr, CURL_HTTP_VERSION_2_0, true},
      // such a connection carries one transfer only (NeedsOwnConnection)
      {"http://h/", nullptr, CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE, false},
      {"https://h/", nullptr, CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE, true},
      {"http://h/", nullptr, CURL_HTTP_VERSION_1_0, false},
      {"h/x?back=https://o/", nullptr, CURL_HTTP_VERSION_2TLS, false},
      {"h/x", "https", CURL_HTTP_VERSION_2TLS, true},
      {"h/x", nullptr, CURL_HTTP_VERSION_2_0, true},
      {"ftp://h/", nullptr, CURL_HTTP_VERSION_2_0, false},
      {"httpsx://h/", nullptr, CURL_HTTP_VERSION_2TLS, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(can_multiplex(c.url, c.default_protocol, c.version), c.expected)
        << c.url << " " << c.version;
}

TEST(NeedsOwnConnection, OnlyCleartextPriorKnowledge) {
  struct Case {
    const char *url, *default_protocol;
    long version;
    bool expected;
  } cases[] = {
      {"http://h/", nullptr, CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE, true},
      {"HTTP://h/", nullptr, CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE, true},
      {"h/x", nullptr, CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE, true},
      {"h/x", "https", CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE, false},
      {"https://h/", nullptr, CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE, false},
      {"http://h/", nullptr, CURL_HTTP_VERSION_2_0, false},
      {"http://h/", nullptr, CURL_HTTP_VERSION_2TLS, false},
      {"ftp://h/", nullptr, CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(needs_own_connection(c.url, c.default_protocol, c.version), c.expected)
        << c.url << " " << c.version;
}
