// Authentication options: credentials, the HTTP authentication methods,
// SASL, .netrc files and Kerberos.
#include "cli/options_common.h"
#include "cli/value_parsers.h"

namespace {

// Sets or clears one CURLAUTH bit; switching a method on first checks the
// library feature it needs (none when `feature` is 0).
ArgStatus switch_auth_method(OptionGroup *group, unsigned int bit, unsigned int feature,
                             bool toggle) {
  // The feature matters only when switching on: a --no- form is accepted even if the library lacks
  // the method. On refusal the mask is left as it was.
  if (toggle && feature && !has_feature(feature))
    return ARG_NOT_SUPPORTED;
  switch_bit(&group->auth_methods, bit, toggle);
  return ARG_OK;
}

}  // namespace


ArgStatus opt_basic(const char *, bool toggle, RunSettings *, OptionGroup *group) {
  return switch_auth_method(group, CURLAUTH_BASIC, 0, toggle);
}

ArgStatus opt_digest(const char *, bool toggle, RunSettings *, OptionGroup *group) {
  return switch_auth_method(group, CURLAUTH_DIGEST, 0, toggle);
}

ArgStatus opt_negotiate(const char *, bool toggle, RunSettings *, OptionGroup *group) {
  return switch_auth_method(group, CURLAUTH_NEGOTIATE, CURL_VERSION_SPNEGO, toggle);
}

ArgStatus opt_ntlm(const char *, bool toggle, RunSettings *, OptionGroup *group) {
  return switch_auth_method(group, CURLAUTH_NTLM, CURL_VERSION_NTLM, toggle);
}

ArgStatus opt_ntlm_wb(const char *, bool toggle, RunSettings *, OptionGroup *group) {
  // This method has its own feature bit, so a library with plain NTLM can still refuse it.
  return switch_auth_method(group, CURLAUTH_NTLM_WB, CURL_VERSION_NTLM_WB, toggle);
}

// Every method except the IE flavour of Digest; --no-anyauth changes nothing.
ArgStatus opt_anyauth(const char *, bool toggle, RunSettings *, OptionGroup *group) {
  // Assigns instead of adding, so methods chosen earlier are overwritten. Options that come later
  // still adjust the result, as --no-basic does by clearing one bit.
  if (toggle)
    group->auth_methods = static_cast<unsigned int>(CURLAUTH_ANY);
  return ARG_OK;
}

ArgStatus opt_oauth2_bearer(const char *value, bool, RunSettings *, OptionGroup *group) {
  // The bit is added to the methods already chosen. It is set before the copy is made, so it stays
  // set if the copy runs out of memory.
  group->auth_methods |= CURLAUTH_BEARER;
  return store_string(&group->oauth_bearer, value);
}

ArgStatus opt_aws_sigv4(const char *value, bool, RunSettings *, OptionGroup *group) {
  // Added in the same way as the bearer bit, leaving other chosen methods in place.
  group->auth_methods |= CURLAUTH_AWS_SIGV4;
  return store_string(&group->aws_sigv4, value);
}

ArgStatus opt_delegation(const char *value, bool, RunSettings *, OptionGroup *group) {
  // The parser's result is stored as it comes, and this handler itself never reports a failure.
  group->gssapi_delegation = parse_delegation(group, value);
  return ARG_OK;
}


OPTION_STRING_NEEDING(opt_krb, krb_level, CURL_VERSION_SPNEGO)
