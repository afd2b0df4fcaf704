// What the libcurl in use offers: its version record, the protocols it
// lists as CURLPROTO_* bits, and the feature check.
#pragma once

#include <curl/curl.h>

// The libcurl version record fetched once at start-up (features, protocols,
// version text); none before fetch_library_info.
extern curl_version_info_data *library_info;
// CURLPROTO_* bits of the protocols listed in library_info.
extern unsigned int builtin_protocols;

// A protocol name libcurl may list, with its CURLPROTO_* bit.
struct ProtocolBit {
  const char *name;
  unsigned int bit;
  // --proto and --proto-redir accept the name. Intended: they do not know
  // rtmp, rtmps, mqtt and gophers, which warn there as unrecognized.
  bool proto_option;
};

// The row of `name` (any case), or none for a name without a bit.
const ProtocolBit *find_protocol(const char *name);

// Fetches library_info and builds builtin_protocols. 0, or 2
// (CURLE_FAILED_INIT) when libcurl returns no record.
int fetch_library_info();

// True when the library reports at least one of the CURL_VERSION_* `bits`;
// false before the library information has been fetched.
bool has_feature(unsigned int bits);
