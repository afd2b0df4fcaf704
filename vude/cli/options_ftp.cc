// FTP options: active and passive mode, the commands used, directory
// handling, TLS on the control connection and the -Q command lists.
#include <cstdlib>

#include "cli/options_common.h"
#include "cli/value_parsers.h"


// Passive mode is the default; this only undoes an earlier -P.
ArgStatus opt_ftp_pasv(const char *, bool, RunSettings *, OptionGroup *group) {
  free(group->ftp_port);
  group->ftp_port = nullptr;
  return ARG_OK;
}

OPTION_INVERTED(opt_epsv, disable_epsv)
OPTION_INVERTED(opt_eprt, disable_eprt)

ArgStatus opt_ftp_method(const char *value, bool, RunSettings *, OptionGroup *group) {
  group->ftp_method = parse_ftp_method(group, value);
  return ARG_OK;
}


OPTION_ON_OFF_NEEDING(opt_ftp_ssl_control, ftp_ssl_control, CURL_VERSION_SSL, true)

ArgStatus opt_ftp_ssl_ccc(const char *, bool toggle, RunSettings *, OptionGroup *group) {
  group->ftp_ssl_ccc = toggle;
  if (group->ftp_ssl_ccc_mode == 0)
    group->ftp_ssl_ccc_mode = CURLFTPSSL_CCC_PASSIVE;
  return ARG_OK;
}

ArgStatus opt_ftp_ssl_ccc_mode(const char *value, bool, RunSettings *, OptionGroup *group) {
  group->ftp_ssl_ccc = true;
  group->ftp_ssl_ccc_mode = parse_ccc_mode(group, value);
  return ARG_OK;
}


// "+CMD" is sent just before the transfer, "-CMD" after it, any other
// command before the transfer starts.
ArgStatus opt_quote(const char *value, bool, RunSettings *, OptionGroup *group) {
  switch (value[0]) {
    case '+':
      return append_to_list(&group->pre_quote, value + 1);
    case '-':
      return append_to_list(&group->post_quote, value + 1);
    default:
      return append_to_list(&group->quote, value);
  }
}
