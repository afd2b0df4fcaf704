/*
 * Translates the protocol names reported by libcurl into a bit mask through one fixed table.
 * fetch_library_info fills both globals and has to run before the mask or has_feature tells
 * anything.
 */
#include "foundation/library_info.h"

curl_version_info_data *library_info = nullptr;
unsigned int builtin_protocols = 0;

namespace {

// In the order of the bits.
const ProtocolBit kProtocolBits[] = {
    {"http", CURLPROTO_HTTP, true},
    {"https", CURLPROTO_HTTPS, true},
    {"ftp", CURLPROTO_FTP, true},
    {"ftps", CURLPROTO_FTPS, true},
    {"scp", CURLPROTO_SCP, true},
    {"sftp", CURLPROTO_SFTP, true},
    {"telnet", CURLPROTO_TELNET, true},
    {"ldap", CURLPROTO_LDAP, true},
    {"ldaps", CURLPROTO_LDAPS, true},
    {"dict", CURLPROTO_DICT, true},
    {"file", CURLPROTO_FILE, true},
    {"tftp", CURLPROTO_TFTP, true},
    {"imap", CURLPROTO_IMAP, true},
    {"imaps", CURLPROTO_IMAPS, true},
    {"pop3", CURLPROTO_POP3, true},
    {"pop3s", CURLPROTO_POP3S, true},
    {"smtp", CURLPROTO_SMTP, true},
    {"smtps", CURLPROTO_SMTPS, true},
    {"rtsp", CURLPROTO_RTSP, true},
    {"rtmp", CURLPROTO_RTMP, false},
    {"rtmps", CURLPROTO_RTMPS, false},
    {"gopher", CURLPROTO_GOPHER, true},
    {"smb", CURLPROTO_SMB, true},
    {"smbs", CURLPROTO_SMBS, true},
    {"mqtt", CURLPROTO_MQTT, false},
    {"gophers", CURLPROTO_GOPHERS, false},
};

}  // namespace

// Returns a pointer into the static table, so it stays valid and must not be freed.
const ProtocolBit *find_protocol(const char *name) {
  for (const ProtocolBit &row : kProtocolBits) {
    if (curl_strequal(name, row.name))
      return &row;
  }
  return nullptr;
}

int fetch_library_info() {
  // The record belongs to libcurl and is not freed here.
  library_info = curl_version_info(CURLVERSION_TENTH);
  if (!library_info)
    return CURLE_FAILED_INIT;
  // Starting from zero lets a repeated call rebuild the mask instead of adding to old bits.
  builtin_protocols = 0;
  if (library_info->protocols) {
    for (const char *const *name = library_info->protocols; *name; name++) {
      // Names without a row are skipped.
      if (const ProtocolBit *row = find_protocol(*name))
        builtin_protocols |= row->bit;
    }
  }
  return 0;
}

// One matching bit is enough, so a caller that needs several features together must ask for each
// separately.
bool has_feature(unsigned int bits) {
  return library_info && (static_cast<unsigned int>(library_info->features) & bits) != 0;
}
