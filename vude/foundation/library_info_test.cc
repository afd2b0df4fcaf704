#include "foundation/library_info.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

// The mask holds exactly the CURLPROTO_* bits of the protocols the library
// lists; names it does not know about (rtmpe, ws ...) add nothing.
TEST(LibraryInfo, ProtocolMaskFollowsTheProtocolList) {
  ASSERT_EQ(fetch_library_info(), 0);
  ASSERT_NE(library_info, nullptr);
  const struct {
    const char *name;
    long bit;
  } known[] = {
      {"dict", CURLPROTO_DICT},     {"file", CURLPROTO_FILE},     {"ftp", CURLPROTO_FTP},
      {"ftps", CURLPROTO_FTPS},     {"gopher", CURLPROTO_GOPHER}, {"gophers", CURLPROTO_GOPHERS},
      {"http", CURLPROTO_HTTP},     {"https", CURLPROTO_HTTPS},   {"imap", CURLPROTO_IMAP},
      {"imaps", CURLPROTO_IMAPS},   {"ldap", CURLPROTO_LDAP},     {"ldaps", CURLPROTO_LDAPS},
      {"mqtt", CURLPROTO_MQTT},     {"pop3", CURLPROTO_POP3},     {"pop3s", CURLPROTO_POP3S},
      {"rtmp", CURLPROTO_RTMP},     {"rtmps", CURLPROTO_RTMPS},   {"rtsp", CURLPROTO_RTSP},
      {"scp", CURLPROTO_SCP},       {"sftp", CURLPROTO_SFTP},     {"smb", CURLPROTO_SMB},
      {"smbs", CURLPROTO_SMBS},     {"smtp", CURLPROTO_SMTP},     {"smtps", CURLPROTO_SMTPS},
      {"telnet", CURLPROTO_TELNET}, {"tftp", CURLPROTO_TFTP},
  };
  unsigned int expected = 0;
  for (const char *const *p = library_info->protocols; *p; p++) {
    for (const auto &row : known) {
      if (curl_strequal(*p, row.name))
        expected |= static_cast<unsigned int>(row.bit);
    }
  }
  EXPECT_NE(expected & CURLPROTO_HTTP, 0u);  // any libcurl we build against has it
  EXPECT_EQ(builtin_protocols, expected);
}

}  // namespace
