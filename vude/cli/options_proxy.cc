// Proxy options. -x, --proxy1.0 and the SOCKS options share the proxy and
// its type, so the last of them wins.
#include "cli/options_common.h"

namespace {

// Stores a proxy string together with the libcurl proxy type that tells how to talk to it. The six
// value-taking handlers go through store_proxy and differ only in the constant they pass. The type
// is written only after the string was stored, so a failed store returns its status with the
// previous type still in place.
ArgStatus store_proxy(OptionGroup *group, const char *value, int type) {
  ArgStatus status = store_string(&group->proxy, value);
  if (status == ARG_OK)
    group->proxy_type = type;
  return status;
}

}  // namespace

ArgStatus opt_proxy(const char *value, bool, RunSettings *, OptionGroup *group) {
  return store_proxy(group, value, CURLPROXY_HTTP);
}

ArgStatus opt_proxy1_0(const char *value, bool, RunSettings *, OptionGroup *group) {
  return store_proxy(group, value, CURLPROXY_HTTP_1_0);
}

ArgStatus opt_socks4(const char *value, bool, RunSettings *, OptionGroup *group) {
  return store_proxy(group, value, CURLPROXY_SOCKS4);
}

ArgStatus opt_socks5(const char *value, bool, RunSettings *, OptionGroup *group) {
  return store_proxy(group, value, CURLPROXY_SOCKS5);
}

ArgStatus opt_socks4a(const char *value, bool, RunSettings *, OptionGroup *group) {
  return store_proxy(group, value, CURLPROXY_SOCKS4A);
}

// With this type the proxy resolves the target host name, whereas with CURLPROXY_SOCKS5 libcurl
// resolves it locally.
ArgStatus opt_socks5_hostname(const char *value, bool, RunSettings *, OptionGroup *group) {
  return store_proxy(group, value, CURLPROXY_SOCKS5_HOSTNAME);
}


OPTION_ON_OFF_NEEDING(opt_proxy_negotiate, proxy_negotiate, CURL_VERSION_SPNEGO, false)
OPTION_ON_OFF_NEEDING(opt_proxy_ntlm, proxy_ntlm, CURL_VERSION_NTLM, false)
OPTION_ON_OFF(opt_socks5_gssapi_nec, socks5_gssapi_nec)

OPTION_BIT(opt_socks5_basic, socks5_auth, CURLAUTH_BASIC)
OPTION_BIT(opt_socks5_gssapi, socks5_auth, CURLAUTH_GSSAPI)

