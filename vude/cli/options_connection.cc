// DNS and connection options: name servers and DNS-over-HTTPS, fixed name
// resolutions, local addresses and ports, IP versions, UNIX sockets and TCP
// tuning.
#include "cli/options_common.h"
#include "cli/value_parsers.h"

// Stores name resolution, address and socket options in the OptionGroup handed to the handlers.
// Macros cover the plain fields, while the handwritten handlers pass the value to a parser or set
// two fields together. The returned ArgStatus tells the caller whether the value was accepted.
OPTION_STRING(opt_dns_servers, dns_servers)
OPTION_STRING(opt_dns_interface, dns_interface)
OPTION_STRING(opt_dns_ipv4_addr, dns_ipv4_addr)
OPTION_STRING(opt_dns_ipv6_addr, dns_ipv6_addr)
OPTION_STRING(opt_doh_url, doh_url)
OPTION_LIST(opt_resolve, resolve)
OPTION_LIST(opt_connect_to, connect_to)
OPTION_STRING(opt_interface, interface)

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

OPTION_ON_OFF(opt_tcp_nodelay, tcp_nodelay)
OPTION_CONSTANT(opt_tcp_fastopen, tcp_fastopen, true)
OPTION_INVERTED(opt_keepalive, no_keepalive)

ArgStatus opt_keepalive_time(const char *value, bool, RunSettings *, OptionGroup *group) {
  return parse_non_negative(value, &group->keepalive_time);
}

ArgStatus opt_happy_eyeballs_timeout_ms(const char *value, bool, RunSettings *,
                                        OptionGroup *group) {
  return parse_non_negative(value, &group->happy_eyeballs_timeout_ms);
}
