#include "foundation/library_info.h"

curl_version_info_data *library_info = nullptr;
unsigned int builtin_protocols = 0;

namespace {

struct ProtocolBit {
  const char *name;
  unsigned int bit;
};

// In the order of the bits.
const ProtocolBit kProtocolBits[] = {
    {"http", CURLPROTO_HTTP},
    {"https", CURLPROTO_HTTPS},
    {"ftp", CURLPROTO_FTP},
    {"ftps", CURLPROTO_FTPS},
    {"scp", CURLPROTO_SCP},
    {"sftp", CURLPROTO_SFTP},
    {"telnet", CURLPROTO_TELNET},
    {"ldap", CURLPROTO_LDAP},
    {"ldaps", CURLPROTO_LDAPS},
    {"dict", CURLPROTO_DICT},
    {"file", CURLPROTO_FILE},
    {"tftp", CURLPROTO_TFTP},
    {"imap", CURLPROTO_IMAP},
    {"imaps", CURLPROTO_IMAPS},
    {"pop3", CURLPROTO_POP3},
    {"pop3s", CURLPROTO_POP3S},
    {"smtp", CURLPROTO_SMTP},
    {"smtps", CURLPROTO_SMTPS},
    {"rtsp", CURLPROTO_RTSP},
    {"rtmp", CURLPROTO_RTMP},
    {"rtmps", CURLPROTO_RTMPS},
    {"gopher", CURLPROTO_GOPHER},
    {"smb", CURLPROTO_SMB},
    {"smbs", CURLPROTO_SMBS},
    {"mqtt", CURLPROTO_MQTT},
    {"gophers", CURLPROTO_GOPHERS},
};

}  // namespace

int fetch_library_info() {
  library_info = curl_version_info(CURLVERSION_TENTH);
  if (!library_info)
    return CURLE_FAILED_INIT;
  builtin_protocols = 0;
  if (library_info->protocols) {
    for (const char *const *name = library_info->protocols; *name; name++) {
      for (const ProtocolBit &row : kProtocolBits) {
        if (curl_strequal(*name, row.name)) {
          builtin_protocols |= row.bit;
          break;
        }
      }
    }
  }
  return 0;
}

bool has_feature(unsigned int bits) {
  return library_info && (static_cast<unsigned int>(library_info->features) & bits) != 0;
}
