#include "transfer/url_helpers.h"

#include <fcntl.h>

#include <cstdlib>
#include <cstring>

#include <curl/mprintf.h>

#include "foundation/ascii.h"
#include "foundation/easy_handle.h"

namespace {

// The part of a URL after its "://", or the whole URL when it has none.
const char *after_scheme(const char *url) {
  const char *mark = strstr(url, "://");
  return mark ? mark + 3 : url;
}

// The length of the URL's scheme, 0 when the URL does not start with one
// followed by "://".
size_t scheme_length(const char *url) {
  if (!is_alpha_ascii(url[0]))
    return 0;
  size_t n = 1;
  while (is_alnum_ascii(url[n]) || url[n] == '+' || url[n] == '-' || url[n] == '.')
    n++;
  return strncmp(url + n, "://", 3) == 0 ? n : 0;
}

}  // namespace

namespace {

// The scheme of `url`, or of `default_protocol` (else HTTP) when the URL
// names none: "https", "http" or anything else.
enum class WebScheme { https, http, other };

WebScheme web_scheme(const char *url, const char *default_protocol) {
  const char *scheme = url;
  size_t length = scheme_length(url);
  if (!length) {
    scheme = default_protocol ? default_protocol : "http";
    length = strlen(scheme);
  }
  if (length == 5 && curl_strnequal(scheme, "https", 5))
    return WebScheme::https;
  if (length == 4 && curl_strnequal(scheme, "http", 4))
    return WebScheme::http;
  return WebScheme::other;
}

}  // namespace

bool can_multiplex(const char *url, const char *default_protocol, long http_version) {
  switch (web_scheme(url, default_protocol)) {
  case WebScheme::https:
    return http_version >= CURL_HTTP_VERSION_2_0;
  case WebScheme::http:
    return http_version == CURL_HTTP_VERSION_2_0;
  case WebScheme::other:
    break;
  }
  return false;
}

bool needs_own_connection(const char *url, const char *default_protocol, long http_version) {
  return http_version == CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE &&
         web_scheme(url, default_protocol) == WebScheme::http;
}

bool expects_output(const char *url, const char *upload_name) {
  if (!upload_name)
    return true;
  return curl_strnequal(url, "http://", 7) || curl_strnequal(url, "https://", 8);
}

bool is_stdin_name(const char *name) { return !strcmp(name, "-") || !strcmp(name, "."); }

char *append_upload_name(char *url, const char *upload_name) {
  const char *slash = strrchr(after_scheme(url), '/');
  if (slash && slash[1])
    return url;  // the URL already names a file

  const char *own_name = upload_name;
  const char *upload_slash = strrchr(upload_name, '/');
  if (upload_slash)
    own_name = upload_slash + 1;
  const char *backslash = strrchr(own_name, '\\');
  if (backslash)
    own_name = backslash + 1;

  EasyHandle *easy = curl_easy_init();
  if (!easy)
    return nullptr;
  char *encoded = curl_easy_escape(easy, own_name, 0);
  curl_easy_cleanup(easy);
  if (!encoded)
    return url;

  char *joined = curl_maprintf(slash ? "%s%s" : "%s/%s", url, encoded);
  curl_free(encoded);
  if (!joined)
    return nullptr;
  // Keep the URL in memory from malloc, like every other owned text.
  char *result = strdup(joined);
  curl_free(joined);
  if (!result)
    return nullptr;
  free(url);
  return result;
}

CURLcode remote_file_name(char **name, const char *url) {
  const char *rest = after_scheme(url);
  const char *slash = strrchr(rest, '/');
  const char *backslash = strrchr(rest, '\\');
  const char *start;
  if (backslash && (!slash || backslash > slash))
    start = backslash + 1;
  else if (slash)
    start = slash + 1;
  else
    start = rest + strlen(rest);
  *name = strdup(start);
  return *name ? CURLE_OK : CURLE_OUT_OF_MEMORY;
}

int set_nonblocking(int descriptor, bool on) {
  int flags = fcntl(descriptor, F_GETFL, 0);
  // Stop here on failure, as -1 has all bits set and is no usable flag set.
  if (flags < 0)
    return flags;
  if (on)
    flags |= O_NONBLOCK;
  else
    flags &= ~O_NONBLOCK;
  return fcntl(descriptor, F_SETFL, flags);
}
