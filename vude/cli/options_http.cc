// HTTP options: protocol versions, redirects, referers, compression, the
// request method, failure modes, extra headers and cookies.
#include <cstdlib>
#include <cstring>

#include "cli/options_common.h"
#include "cli/value_parsers.h"
#include "foundation/clock.h"
#include "foundation/file_readers.h"
#include "foundation/messages.h"

// Records HTTP choices in the OptionGroup, with macros for single fields and handwritten handlers
// where a value is checked, split or spread over several fields. The protocol version options
// write one shared field, while headers and cookies collect in lists. opt_header and
// opt_proxy_header both go through add_headers and differ only in the list they fill. Some
// handlers change fields before a later step can fail, so a failing status does not mean the group
// is unchanged.
OPTION_CONSTANT(opt_http1_0, http_version, CURL_HTTP_VERSION_1_0)
OPTION_CONSTANT(opt_http1_1, http_version, CURL_HTTP_VERSION_1_1)
OPTION_CONSTANT(opt_http2, http_version, CURL_HTTP_VERSION_2_0)
OPTION_CONSTANT(opt_http2_prior_knowledge, http_version,
                CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE)

ArgStatus opt_http3(const char *, bool, RunSettings *, OptionGroup *group) {
  // Checked before the assignment, so a libcurl without HTTP/3 leaves an earlier version choice in
  // place.
  if (!has_feature(CURL_VERSION_HTTP3))
    return ARG_NOT_SUPPORTED;
  group->http_version = CURL_HTTP_VERSION_3;
  return ARG_OK;
}


ArgStatus opt_location_trusted(const char *, bool toggle, RunSettings *, OptionGroup *group) {
  // The toggle drives both fields, so --no-location-trusted after --location also stops redirects
  // from being followed.
  group->follow_location = toggle;
  group->location_trusted = toggle;
  return ARG_OK;
}

// -1 means no limit; anything below that makes no sense.
ArgStatus opt_max_redirs(const char *value, bool, RunSettings *, OptionGroup *group) {
  // Parsed into a local first, so a malformed number or one such as -2 leaves the earlier limit
  // untouched.
  int redirects = 0;
  ArgStatus status = parse_int(value, &redirects);
  if (status != ARG_OK)
    return status;
  if (redirects < -1)
    return ARG_BAD_NUMBER;
  group->max_redirs = redirects;
  return ARG_OK;
}


// "URL;auto" also sends a referer on every followed redirect; ";auto" alone
// does only that.
ArgStatus opt_referer(const char *value, bool, RunSettings *, OptionGroup *group) {
  // For "abc;auto" the match is at offset 3, so "abc" is stored and auto_referer is set. For
  // ";auto" the length is 0 and referer stays null. A later value without ";auto" switches
  // auto_referer off again.
  const char *automatic = strstr(value, ";auto");
  size_t length = automatic ? static_cast<size_t>(automatic - value) : strlen(value);
  group->auto_referer = automatic != nullptr;
  free(group->referer);
  group->referer = nullptr;
  if (length > 0) {
    // The part to keep may be followed by ";auto" instead of a NUL, so the copy is limited by
    // length.
    group->referer = strndup(value, length);
    if (!group->referer)
      return ARG_OUT_OF_MEMORY;
  }
  return ARG_OK;
}


// Any of the decompression libraries will do.
OPTION_ON_OFF_NEEDING(opt_compressed, compressed, CURL_VERSION_LIBZ | CURL_VERSION_BROTLI | CURL_VERSION_ZSTD,
                      true)

OPTION_CONSTANT(opt_get, use_get, true)

ArgStatus opt_head(const char *, bool toggle, RunSettings *, OptionGroup *group) {
  group->no_body = toggle;
  group->include_headers = toggle;
  // Switching the option off asks for a GET rather than leaving the kind alone. Both flags are
  // already set if set_request_kind refuses.
  RequestKind kind = toggle ? REQUEST_HEAD : REQUEST_GET;
  if (set_request_kind(group, kind, &group->request_kind) != 0)
    return ARG_BAD_USE;
  return ARG_OK;
}


OPTION_STRING_NEEDING(opt_alt_svc, alt_svc_file, CURL_VERSION_ALTSVC)
OPTION_STRING_NEEDING(opt_hsts, hsts_file, CURL_VERSION_HSTS)


ArgStatus opt_expect100_timeout(const char *value, bool, RunSettings *, OptionGroup *group) {
  return parse_seconds(value, kMaxSeconds, &group->expect100_timeout);
}

ArgStatus opt_fail(const char *, bool toggle, RunSettings *settings, OptionGroup *group) {
  // Set before the check, so that check_fail_options sees the group with this option applied.
  group->fail = toggle;
  return check_fail_options(settings, group);
}

ArgStatus opt_fail_with_body(const char *, bool toggle, RunSettings *settings,
                             OptionGroup *group) {
  group->fail_with_body = toggle;
  return check_fail_options(settings, group);
}

namespace {

// "@FILE" ("@-" for standard input) adds every non-empty line of the file;
// anything else is one header.
ArgStatus add_headers(RunSettings *settings, OptionGroup *group, curl_slist **list,
                      const char *value) {
  if (value[0] != '@')
    return append_to_list(list, value);
  const char *name = value + 1;
  FILE *file = open_value_file(name, "r");
  if (!file) {
    show_warning(settings, "Failed to open %s!\n", name);
    return ARG_OK;
  }
  char *text = nullptr;
  size_t size = 0;
  // Read byte for byte even though the file is text, because the loop below needs the line breaks
  // to separate the headers.
  ArgStatus status = read_binary_file(file, &text, &size);
  finish_value_file(file, name, settings, group);
  // With "X: 1\r\nY: 2", i stops at 4 on the "\r", which becomes the NUL that ends the first
  // header. The "\n" at 5 then looks like an empty line and is skipped, and the second header runs
  // from 6 to the end at 10. A failed read or append ends the loop.
  for (size_t i = 0; status == ARG_OK && i < size; i++) {
    size_t start = i;
    while (i < size && text[i] != '\r' && text[i] != '\n')
      i++;
    if (i == start)
      continue;
    text[i] = '\0';  // text[size] is already the terminating NUL
    status = append_to_list(list, text + start);
  }
  // Reached on failure as well, so the buffer is released on every path after the read.
  free(text);
  return status;
}

}  // namespace

ArgStatus opt_header(const char *value, bool, RunSettings *settings, OptionGroup *group) {
  return add_headers(settings, group, &group->headers, value);
}

ArgStatus opt_proxy_header(const char *value, bool, RunSettings *settings,
                           OptionGroup *group) {
  return add_headers(settings, group, &group->proxy_headers, value);
}

// "@FILE" always names a cookie file; otherwise a value with "=" is cookie
// data and anything else a file name.
ArgStatus opt_cookie(const char *value, bool, RunSettings *, OptionGroup *group) {
  // Tested before the "=", so "@a=b" names the file "a=b" and is not taken as cookie data.
  if (value[0] == '@')
    return append_to_list(&group->cookie_files, value + 1);
  if (strchr(value, '='))
    return append_to_list(&group->cookie_strings, value);
  return append_to_list(&group->cookie_files, value);
}

