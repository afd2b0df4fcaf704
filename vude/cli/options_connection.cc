// DNS and connection options: name servers and DNS-over-HTTPS, fixed name
// resolutions, local addresses and ports, IP versions, UNIX sockets and TCP
// tuning.
#include "cli/options_common.h"
#include "cli/value_parsers.h"

OPTION_LIST(opt_resolve, resolve)
OPTION_LIST(opt_connect_to, connect_to)

ArgStatus opt_local_port(const char *value, bool, RunSettings *, OptionGroup *group) {
  // Every parser failure becomes ARG_BAD_USE, so the caller cannot tell the causes apart.
  return parse_local_port(group, value) == ARG_OK ? ARG_OK : ARG_BAD_USE;
}

OPTION_CONSTANT(opt_ipv4, ip_version, CURL_IPRESOLVE_V4)
OPTION_CONSTANT(opt_ipv6, ip_version, CURL_IPRESOLVE_V6)

ArgStatus opt_unix_socket(const char *value, bool, RunSettings *, OptionGroup *group) {
  // Both socket options share unix_socket_path, so without this reset a path given after
  // --abstract-unix-socket would still be marked abstract.
  group->abstract_unix_socket = false;
  return store_string(&group->unix_socket_path, value);
}

ArgStatus opt_abstract_unix_socket(const char *value, bool, RunSettings *,
                                   OptionGroup *group) {
  group->abstract_unix_socket = true;
  return store_string(&group->unix_socket_path, value);
}

OPTION_CONSTANT(opt_tcp_fastopen, tcp_fastopen, true)
OPTION_INVERTED(opt_keepalive, no_keepalive)

