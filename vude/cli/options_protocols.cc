// Options of the mail, SSH, TELNET and TFTP protocols.
#include <cstring>

#include "cli/options_common.h"
#include "cli/value_parsers.h"

OPTION_LIST(opt_mail_rcpt, mail_recipients)

ArgStatus opt_mail_rcpt_allowfails(const char *, bool toggle, RunSettings *settings,
                                   OptionGroup *group) {
  group->mail_rcpt_allowfails = toggle;
  return check_fail_options(settings, group);
}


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


OPTION_LIST(opt_telnet_option, telnet_options)

