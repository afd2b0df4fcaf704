// TLS options for the server connection and, with the proxy- prefix, for
// the connection to an HTTPS proxy: certificates and keys, CA stores,
// ciphers, versions, verification and TLS-SRP.
#include <cstring>

#include "cli/options_common.h"
#include "cli/value_parsers.h"
#include "foundation/messages.h"

namespace {

// SRP is the only TLS authentication type; another value stays stored but
// the option fails.
ArgStatus store_srp_auth_type(char **field, const char *value) {
  // Tested before anything is stored, so without SRP support the field keeps its earlier value.
  if (!has_feature(CURL_VERSION_TLSAUTH_SRP))
    return ARG_NOT_SUPPORTED;
  // If storing fails, the function leaves before the comparison reads the field.
  ArgStatus status = store_string(field, value);
  if (status != ARG_OK)
    return status;
  // Compares the stored copy without regard to case, so "srp" passes. "PSK" gives
  // ARG_NOT_SUPPORTED and remains in the field.
  if (!curl_strequal(*field, "SRP"))
    return ARG_NOT_SUPPORTED;
  return ARG_OK;
}

}  // namespace

// One value can fill two fields: "client.pem:secret" gives the certificate name and the key
// password. Since --pass writes that same password field, the later of the two options decides,
// but "client.pem" or "client.pem:" leaves an earlier password in place.
ArgStatus opt_cert(const char *value, bool, RunSettings *, OptionGroup *group) {
  split_cert_password(value, &group->cert, &group->key_password);
  return ARG_OK;
}


OPTION_CONSTANT(opt_tlsv1, ssl_version, CURL_SSLVERSION_TLSv1)
OPTION_CONSTANT(opt_tlsv1_0, ssl_version, CURL_SSLVERSION_TLSv1_0)
OPTION_CONSTANT(opt_tlsv1_1, ssl_version, CURL_SSLVERSION_TLSv1_1)
OPTION_CONSTANT(opt_tlsv1_2, ssl_version, CURL_SSLVERSION_TLSv1_2)
OPTION_CONSTANT(opt_tlsv1_3, ssl_version, CURL_SSLVERSION_TLSv1_3)

ArgStatus opt_sslv2(const char *, bool, RunSettings *settings, OptionGroup *) {
  // Only warns and reports success. The version field is not touched, so a --tlsv1.2 given earlier
  // stays in force.
  show_warning(settings, "Ignores instruction to use SSLv2\n");
  return ARG_OK;
}

ArgStatus opt_sslv3(const char *, bool, RunSettings *settings, OptionGroup *) {
  show_warning(settings, "Ignores instruction to use SSLv3\n");
  return ARG_OK;
}

// The maximum has its own field, apart from ssl_version, so it can be combined with a --tlsv1
// option in either order. It takes the bare number: "1.2" is stored as 0x60000, while "TLSv1.2"
// fails with ARG_BAD_USE.
ArgStatus opt_tls_max(const char *value, bool, RunSettings *, OptionGroup *group) {
  return parse_tls_max(&group->ssl_version_max, value);
}

OPTION_CONSTANT(opt_cert_status, cert_status, true)
OPTION_CONSTANT(opt_doh_cert_status, doh_cert_status, true)
OPTION_CONSTANT(opt_false_start, false_start, true)

// These TLS tweaks mean nothing to a libcurl without TLS and are then
// accepted without effect.
OPTION_TLS_ONLY(opt_ssl_allow_beast, ssl_allow_beast, toggle)
OPTION_TLS_ONLY(opt_ssl_auto_client_cert, ssl_auto_client_cert, toggle)
OPTION_TLS_ONLY(opt_ssl_no_revoke, ssl_no_revoke, true)
OPTION_TLS_ONLY(opt_ssl_revoke_best_effort, ssl_revoke_best_effort, true)

OPTION_INVERTED(opt_sessionid, no_sessionid)
OPTION_INVERTED(opt_npn, no_npn)
OPTION_INVERTED(opt_alpn, no_alpn)

OPTION_STRING_NEEDING(opt_tlsuser, tls_username, CURL_VERSION_TLSAUTH_SRP)
OPTION_STRING_NEEDING(opt_tlspassword, tls_password, CURL_VERSION_TLSAUTH_SRP)
ArgStatus opt_tlsauthtype(const char *value, bool, RunSettings *, OptionGroup *group) {
  // Shares its check with the proxy option; only the field differs.
  return store_srp_auth_type(&group->tls_auth_type, value);
}

// Without TLS in libcurl, switching these on is refused, but --no-ftp-ssl-reqd still succeeds, as
// it asks for nothing.
OPTION_ON_OFF_NEEDING(opt_ftp_ssl, ftp_ssl, CURL_VERSION_SSL, true)
OPTION_ON_OFF_NEEDING(opt_ftp_ssl_reqd, ftp_ssl_required, CURL_VERSION_SSL, true)

// The same settings for the connection to an HTTPS proxy.

ArgStatus opt_proxy_cert(const char *value, bool, RunSettings *, OptionGroup *group) {
  // Same splitting as for --cert, but into the proxy's own pair, so "p.pem:ppw" leaves the
  // server's certificate and password alone.
  split_cert_password(value, &group->proxy_cert, &group->proxy_key_password);
  return ARG_OK;
}

OPTION_CONSTANT(opt_proxy_tlsv1, proxy_ssl_version, CURL_SSLVERSION_TLSv1)

OPTION_TLS_ONLY(opt_proxy_ssl_allow_beast, proxy_ssl_allow_beast, toggle)
OPTION_TLS_ONLY(opt_proxy_ssl_auto_client_cert, proxy_ssl_auto_client_cert, toggle)

OPTION_STRING_NEEDING(opt_proxy_tlsuser, proxy_tls_username, CURL_VERSION_TLSAUTH_SRP)
OPTION_STRING_NEEDING(opt_proxy_tlspassword, proxy_tls_password, CURL_VERSION_TLSAUTH_SRP)
ArgStatus opt_proxy_tlsauthtype(const char *value, bool, RunSettings *, OptionGroup *group) {
  // A type refused for the proxy is left in the proxy's field and does not disturb the server's.
  return store_srp_auth_type(&group->proxy_tls_auth_type, value);
}
