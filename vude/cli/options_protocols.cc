// Options of the mail, SSH, TELNET and TFTP protocols.
#include <cstring>

#include "cli/options_common.h"
#include "cli/value_parsers.h"

OPTION_STRING(opt_mail_from, mail_from)
OPTION_LIST(opt_mail_rcpt, mail_recipients)
OPTION_STRING(opt_mail_auth, mail_auth)

ArgStatus opt_mail_rcpt_allowfails(const char *, bool toggle, RunSettings *settings,
                                   OptionGroup *group) {
  group->mail_rcpt_allowfails = toggle;
  return check_fail_options(settings, group);
}

OPTION_STRING(opt_pubkey, ssh_pubkey)

// An MD5 fingerprint is 32 hex digits; a value of another length stays
// stored but the option fails.
ArgStatus opt_hostpubmd5(const char *value, bool, RunSettings *, OptionGroup *group) {
  ArgStatus status = store_string(&group->ssh_host_md5, value);
  if (status != ARG_OK)
    return status;
  if (!group->ssh_host_md5 || strlen(group->ssh_host_md5) != 32)
    return ARG_BAD_USE;
  return ARG_OK;
}

OPTION_ON_OFF(opt_compressed_ssh, ssh_compression)

OPTION_LIST(opt_telnet_option, telnet_options)

ArgStatus opt_tftp_blksize(const char *value, bool, RunSettings *, OptionGroup *group) {
  return parse_non_negative(value, &group->tftp_blksize);
}

OPTION_ON_OFF(opt_tftp_no_options, tftp_no_options)
