#include "cli/option_table.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <curl/curl.h>

#include "cli/help.h"
#include "cli/options_common.h"
#include "cli/value_parsers.h"

namespace {

// The offset of a stored field, once the field is known to have the type the
// row stores (a row naming a field of another type does not compile).
template <typename Type>
constexpr size_t field_offset(Type OptionGroup::*, size_t offset) {
  return offset;
}

}  // namespace

// One row each. OPT_CALL rows have a handler; the others store their value
// into the named field of the group. The last three arguments are the help:
// what follows the name, the line, the categories (HELP_AS_NO: listed as
// "--no-name"); a row the help leaves out has none of them.
#define OPT_CALL(name, letter, kind, handler, arg, text, categories) \
  {name, letter, kind, handler, STORE_BY_HANDLER, 0, arg, text, categories}
#define OPT_STORED(name, letter, kind, store, type, field, arg, text, categories)            \
  {name, letter, kind, nullptr, store, field_offset<type>(&OptionGroup::field,                 \
                                                          offsetof(OptionGroup, field)),       \
   arg, text, categories}
#define OPT_STRING(name, letter, field, arg, text, categories) \
  OPT_STORED(name, letter, OPTION_STRING, STORE_STRING, char *, field, arg, text, categories)
#define OPT_FILENAME(name, letter, field, arg, text, categories) \
  OPT_STORED(name, letter, OPTION_FILENAME, STORE_STRING, char *, field, arg, text, categories)
#define OPT_NUMBER(name, letter, field, arg, text, categories) \
  OPT_STORED(name, letter, OPTION_STRING, STORE_NUMBER, int, field, arg, text, categories)
#define OPT_FLAG(name, letter, field, arg, text, categories) \
  OPT_STORED(name, letter, OPTION_BOOLEAN, STORE_FLAG, bool, field, arg, text, categories)

// Grouped by argument kind; the order decides nothing (the help sorts its
// rows by name) but is kept stable.
const OptionRow kOptionTable[] = {
    OPT_CALL("http1.0", '0', OPTION_NO_ARG, opt_http1_0, nullptr, "Speak HTTP/1.0", HELP_HTTP),
    OPT_CALL("http1.1", 0, OPTION_NO_ARG, opt_http1_1, nullptr, "Speak HTTP/1.1", HELP_HTTP),
    OPT_CALL("http2", 0, OPTION_NO_ARG, opt_http2, nullptr,
             "Speak HTTP/2 where possible", HELP_HTTP),
    OPT_CALL("http2-prior-knowledge", 0, OPTION_NO_ARG, opt_http2_prior_knowledge, nullptr,
             "Speak HTTP/2 from the start, without upgrade", HELP_HTTP),
    OPT_CALL("http3", 0, OPTION_NO_ARG, opt_http3, nullptr, "Speak HTTP/3", HELP_HTTP),
    OPT_CALL("tlsv1", '1', OPTION_NO_ARG, opt_tlsv1, nullptr, "Use TLSv1.0 or later", HELP_TLS),
    OPT_CALL("tlsv1.0", 0, OPTION_NO_ARG, opt_tlsv1_0, nullptr, "Use TLSv1.0 or later", HELP_TLS),
    OPT_CALL("tlsv1.1", 0, OPTION_NO_ARG, opt_tlsv1_1, nullptr, "Use TLSv1.1 or later", HELP_TLS),
    OPT_CALL("tlsv1.2", 0, OPTION_NO_ARG, opt_tlsv1_2, nullptr, "Use TLSv1.2 or later", HELP_TLS),
    OPT_CALL("tlsv1.3", 0, OPTION_NO_ARG, opt_tlsv1_3, nullptr, "Use TLSv1.3 or later", HELP_TLS),
    OPT_CALL("sslv2", '2', OPTION_NO_ARG, opt_sslv2, nullptr, "Use SSLv2", HELP_TLS),
    OPT_CALL("sslv3", '3', OPTION_NO_ARG, opt_sslv3, nullptr, "Use SSLv3", HELP_TLS),
    OPT_CALL("ipv4", '4', OPTION_NO_ARG, opt_ipv4, nullptr,
             "Resolve names to IPv4 addresses only", HELP_CONNECTION | HELP_DNS),
    OPT_CALL("ipv6", '6', OPTION_NO_ARG, opt_ipv6, nullptr,
             "Resolve names to IPv6 addresses only", HELP_CONNECTION | HELP_DNS),
    OPT_CALL("proxy-tlsv1", 0, OPTION_NO_ARG, opt_proxy_tlsv1, nullptr,
             "Use TLSv1 with the HTTPS proxy", HELP_AUTH | HELP_PROXY | HELP_TLS),
    OPT_CALL("get", 'G', OPTION_NO_ARG, opt_get, nullptr,
             "Send the POST data in the URL with GET", HELP_HTTP | HELP_UPLOAD),
    OPT_CALL("remote-name", 'O', OPTION_NO_ARG, opt_remote_name, nullptr,
             "Write output to a file named as the remote file", HELP_OUTPUT | HELP_SHORT),
    OPT_CALL("next", ':', OPTION_NO_ARG, opt_next, nullptr,
             "Start a new group of options for the next URLs", HELP_VUDE),
    OPT_FLAG("disable-epsv", 0, disable_epsv, nullptr, "Never use EPSV for passive FTP", HELP_FTP),
    OPT_FLAG("disallow-username-in-url", 0, disallow_username_in_url, nullptr,
             "Refuse URLs that carry a user name", HELP_VUDE | HELP_HTTP),
    OPT_CALL("epsv", 0, OPTION_BOOLEAN, opt_epsv, nullptr, nullptr, 0),
    OPT_CALL("npn", 0, OPTION_BOOLEAN, opt_npn, nullptr,
             "Do not offer NPN", HELP_AS_NO | HELP_HTTP | HELP_TLS),
    OPT_CALL("alpn", 0, OPTION_BOOLEAN, opt_alpn, nullptr,
             "Do not offer ALPN", HELP_AS_NO | HELP_HTTP | HELP_TLS),
    OPT_CALL("compressed", 0, OPTION_BOOLEAN, opt_compressed, nullptr,
             "Ask for a compressed response", HELP_HTTP),
    OPT_FLAG("tr-encoding", 0, tr_encoding, nullptr,
             "Ask for compressed transfer encoding", HELP_HTTP),
    OPT_CALL("digest", 0, OPTION_BOOLEAN, opt_digest, nullptr,
             "Use HTTP Digest authentication", HELP_AUTH | HELP_HTTP | HELP_PROXY),
    OPT_CALL("negotiate", 0, OPTION_BOOLEAN, opt_negotiate, nullptr,
             "Use HTTP Negotiate (SPNEGO) authentication", HELP_AUTH | HELP_HTTP),
    OPT_CALL("ntlm", 0, OPTION_BOOLEAN, opt_ntlm, nullptr,
             "Use HTTP NTLM authentication", HELP_AUTH | HELP_HTTP),
    OPT_CALL("ntlm-wb", 0, OPTION_BOOLEAN, opt_ntlm_wb, nullptr,
             "Use HTTP NTLM authentication through winbind", HELP_AUTH | HELP_HTTP),
    OPT_CALL("basic", 0, OPTION_BOOLEAN, opt_basic, nullptr,
             "Use HTTP Basic authentication", HELP_AUTH),
    OPT_CALL("anyauth", 0, OPTION_BOOLEAN, opt_anyauth, nullptr,
             "Let the server choose the authentication method", HELP_AUTH | HELP_HTTP | HELP_PROXY),
    OPT_FLAG("ftp-create-dirs", 0, ftp_create_dirs, nullptr,
             "Create missing remote directories", HELP_VUDE | HELP_FTP | HELP_SFTP),
    OPT_FLAG("create-dirs", 0, create_dirs, nullptr, "Create missing local directories", HELP_VUDE),
    OPT_CALL("proxy-ntlm", 0, OPTION_BOOLEAN, opt_proxy_ntlm, nullptr,
             "Use NTLM authentication with the proxy", HELP_AUTH | HELP_PROXY),
    OPT_FLAG("crlf", 0, crlf, nullptr, "Turn LF into CRLF when uploading", HELP_FTP | HELP_SMTP),
    OPT_FLAG("haproxy-protocol", 0, haproxy_protocol, nullptr,
             "Send a HAProxy PROXY protocol header", HELP_HTTP | HELP_PROXY),
    OPT_FLAG("disable-eprt", 0, disable_eprt, nullptr,
             "Never use EPRT or LPRT for active FTP", HELP_FTP),
    OPT_CALL("eprt", 0, OPTION_BOOLEAN, opt_eprt, nullptr, nullptr, 0),
    OPT_FLAG("xattr", 0, xattr, nullptr, "Store metadata in extended file attributes", HELP_MISC),
    OPT_CALL("ftp-ssl", 0, OPTION_BOOLEAN, opt_ftp_ssl, nullptr, nullptr, 0),
    OPT_CALL("ssl", 0, OPTION_BOOLEAN, opt_ftp_ssl, nullptr,
             "Try TLS for the protocols that can upgrade", HELP_TLS),
    OPT_CALL("ftp-pasv", 0, OPTION_BOOLEAN, opt_ftp_pasv, nullptr,
             "Use passive mode for FTP", HELP_FTP),
    OPT_FLAG("tcp-nodelay", 0, tcp_nodelay, nullptr,
             "Send small packets at once (TCP_NODELAY)", HELP_CONNECTION),
    OPT_FLAG("proxy-digest", 0, proxy_digest, nullptr,
             "Use Digest authentication with the proxy", HELP_PROXY | HELP_TLS),
    OPT_FLAG("proxy-basic", 0, proxy_basic, nullptr,
             "Use Basic authentication with the proxy", HELP_AUTH | HELP_PROXY),
    OPT_FLAG("retry-connrefused", 0, retry_connrefused, nullptr,
             "Retry also when the connection is refused", HELP_VUDE),
    OPT_CALL("proxy-negotiate", 0, OPTION_BOOLEAN, opt_proxy_negotiate, nullptr,
             "Use Negotiate authentication with the proxy", HELP_AUTH | HELP_PROXY),
    OPT_FLAG("proxy-anyauth", 0, proxy_anyauth, nullptr,
             "Let the proxy choose the authentication method", HELP_AUTH | HELP_PROXY),
    OPT_CALL("trace-time", 0, OPTION_BOOLEAN, opt_trace_time, nullptr,
             "Add the time to trace and verbose lines", HELP_VERBOSE),
    OPT_FLAG("ignore-content-length", 0, ignore_content_length, nullptr,
             "Do not trust the announced content length", HELP_FTP | HELP_HTTP),
    OPT_FLAG("ftp-skip-pasv-ip", 0, ftp_skip_pasv_ip, nullptr,
             "Ignore the address given in the PASV answer", HELP_FTP),
    OPT_CALL("ftp-ssl-reqd", 0, OPTION_BOOLEAN, opt_ftp_ssl_reqd, nullptr, nullptr, 0),
    OPT_CALL("ssl-reqd", 0, OPTION_BOOLEAN, opt_ftp_ssl_reqd, nullptr,
             "Require TLS for the protocols that can upgrade", HELP_TLS),
    OPT_CALL("sessionid", 0, OPTION_BOOLEAN, opt_sessionid, nullptr,
             "Do not reuse TLS session IDs", HELP_AS_NO | HELP_TLS),
    OPT_CALL("ftp-ssl-control", 0, OPTION_BOOLEAN, opt_ftp_ssl_control, nullptr,
             "Require TLS for the login, not for the data", HELP_FTP | HELP_TLS),
    OPT_CALL("ftp-ssl-ccc", 0, OPTION_BOOLEAN, opt_ftp_ssl_ccc, nullptr,
             "Drop TLS on the control channel after login", HELP_FTP | HELP_TLS),
    OPT_FLAG("raw", 0, raw, nullptr, "Pass HTTP content through undecoded", HELP_HTTP),
    OPT_FLAG("post301", 0, post301, nullptr,
             "Keep POST after a 301 redirect", HELP_HTTP | HELP_POST),
    OPT_CALL("keepalive", 0, OPTION_BOOLEAN, opt_keepalive, nullptr,
             "Do not send keepalive probes", HELP_AS_NO | HELP_CONNECTION),
    OPT_FLAG("post302", 0, post302, nullptr,
             "Keep POST after a 302 redirect", HELP_HTTP | HELP_POST),
    OPT_CALL("socks5-gssapi-nec", 0, OPTION_BOOLEAN, opt_socks5_gssapi_nec, nullptr,
             "Skip GSS-API protection negotiation (NEC style)", HELP_AUTH | HELP_PROXY),
    OPT_FLAG("ftp-pret", 0, ftp_pret, nullptr, "Send PRET before PASV", HELP_FTP),
    OPT_FLAG("post303", 0, post303, nullptr,
             "Keep POST after a 303 redirect", HELP_HTTP | HELP_POST),
    OPT_CALL("metalink", 0, OPTION_BOOLEAN, opt_metalink, nullptr,
             "Process the URL as a Metalink file", HELP_MISC),
    OPT_FLAG("sasl-ir", 0, sasl_ir, nullptr, "Send the initial SASL response at once", HELP_AUTH),
    OPT_CALL("test-event", 0, OPTION_BOOLEAN, opt_test_event, nullptr, nullptr, 0),
    OPT_FLAG("path-as-is", 0, path_as_is, nullptr,
             "Send /../ and /./ in the path unchanged", HELP_VUDE),
    OPT_FLAG("tftp-no-options", 0, tftp_no_options, nullptr, "Send no TFTP options", HELP_TFTP),
    OPT_FLAG("suppress-connect-headers", 0, suppress_connect_headers, nullptr,
             "Hide the proxy CONNECT answer headers", HELP_PROXY),
    OPT_FLAG("compressed-ssh", 0, ssh_compression, nullptr,
             "Compress SSH traffic", HELP_SCP | HELP_SSH),
    OPT_FLAG("retry-all-errors", 0, retry_all_errors, nullptr,
             "Retry on every kind of error", HELP_VUDE),
    OPT_FLAG("http0.9", 0, http09_allowed, nullptr, "Accept HTTP/0.9 answers", HELP_HTTP),
    OPT_FLAG("append", 'a', ftp_append, nullptr,
             "Append to the remote file instead of replacing it", HELP_FTP | HELP_SFTP),
    OPT_FLAG("use-ascii", 'B', use_ascii, nullptr, "Use ASCII or text transfer", HELP_MISC),
    OPT_CALL("ssl-allow-beast", 0, OPTION_BOOLEAN, opt_ssl_allow_beast, nullptr,
             "Allow the BEAST flaw for interoperability", HELP_TLS),
    OPT_CALL("ssl-auto-client-cert", 0, OPTION_BOOLEAN, opt_ssl_auto_client_cert, nullptr,
             "Pick a client certificate automatically", HELP_TLS),
    OPT_CALL("proxy-ssl-auto-client-cert", 0, OPTION_BOOLEAN, opt_proxy_ssl_auto_client_cert,
             nullptr, "Choose the HTTPS proxy client certificate", HELP_PROXY | HELP_TLS),
    OPT_CALL("cert-status", 0, OPTION_BOOLEAN, opt_cert_status, nullptr,
             "Check the server certificate status (OCSP stapling)", HELP_TLS),
    OPT_CALL("doh-cert-status", 0, OPTION_BOOLEAN, opt_doh_cert_status, nullptr,
             "Check the DoH server certificate status", HELP_DNS | HELP_TLS),
    OPT_CALL("false-start", 0, OPTION_BOOLEAN, opt_false_start, nullptr,
             "Use TLS False Start", HELP_TLS),
    OPT_CALL("ssl-no-revoke", 0, OPTION_BOOLEAN, opt_ssl_no_revoke, nullptr,
             "Do not check certificate revocation", HELP_TLS),
    OPT_CALL("ssl-revoke-best-effort", 0, OPTION_BOOLEAN, opt_ssl_revoke_best_effort, nullptr,
             "Ignore revocation checks that cannot be made", HELP_TLS),
    OPT_CALL("tcp-fastopen", 0, OPTION_BOOLEAN, opt_tcp_fastopen, nullptr,
             "Use TCP Fast Open", HELP_CONNECTION),
    OPT_CALL("proxy-ssl-allow-beast", 0, OPTION_BOOLEAN, opt_proxy_ssl_allow_beast, nullptr,
             "Allow the BEAST flaw with the HTTPS proxy", HELP_PROXY | HELP_TLS),
    OPT_FLAG("proxy-insecure", 0, proxy_insecure, nullptr,
             "Skip verification of the HTTPS proxy certificate", HELP_PROXY | HELP_TLS),
    OPT_CALL("socks5-basic", 0, OPTION_BOOLEAN, opt_socks5_basic, nullptr,
             "Use user name and password with the SOCKS5 proxy", HELP_AUTH | HELP_PROXY),
    OPT_CALL("socks5-gssapi", 0, OPTION_BOOLEAN, opt_socks5_gssapi, nullptr,
             "Use GSS-API with the SOCKS5 proxy", HELP_AUTH | HELP_PROXY),
    OPT_CALL("fail", 'f', OPTION_BOOLEAN, opt_fail, nullptr,
             "Fail silently (no output at all) on HTTP errors", HELP_HTTP | HELP_SHORT),
    OPT_CALL("fail-early", 0, OPTION_BOOLEAN, opt_fail_early, nullptr,
             "Stop at the first failed transfer", HELP_VUDE),
    OPT_CALL("styled-output", 0, OPTION_BOOLEAN, opt_styled_output, nullptr,
             "Show header names in bold on a terminal", HELP_VERBOSE),
    OPT_CALL("mail-rcpt-allowfails", 0, OPTION_BOOLEAN, opt_mail_rcpt_allowfails, nullptr,
             "Go on when some recipients are refused", HELP_SMTP),
    OPT_CALL("fail-with-body", 0, OPTION_BOOLEAN, opt_fail_with_body, nullptr,
             "Fail on HTTP errors but keep the body", HELP_HTTP | HELP_OUTPUT),
    OPT_FLAG("globoff", 'g', globoff, nullptr, "Take {} and [] in URLs literally", HELP_VUDE),
    OPT_CALL("help", 'h', OPTION_BOOLEAN, opt_help, "<category>",
             "Get help for commands", HELP_VUDE | HELP_SHORT),
    OPT_FLAG("include", 'i', include_headers, nullptr,
             "Include protocol response headers in the output", HELP_VERBOSE | HELP_SHORT),
    OPT_CALL("head", 'I', OPTION_BOOLEAN, opt_head, nullptr,
             "Fetch the headers only", HELP_FILE | HELP_FTP | HELP_HTTP),
    OPT_FLAG("junk-session-cookies", 'j', junk_session_cookies, nullptr,
             "Drop session cookies read from files", HELP_HTTP),
    OPT_FLAG("remote-header-name", 'J', remote_header_name, nullptr,
             "Name the file from the Content-Disposition header", HELP_OUTPUT),
    OPT_FLAG("insecure", 'k', insecure, nullptr,
             "Skip verification of the server certificate", HELP_TLS),
    OPT_FLAG("doh-insecure", 0, doh_insecure, nullptr,
             "Do not verify the DoH server certificate", HELP_DNS | HELP_TLS),
    OPT_FLAG("list-only", 'l', list_only, nullptr, "List names only", HELP_FTP | HELP_POP3),
    OPT_FLAG("location", 'L', follow_location, nullptr, "Follow redirects", HELP_HTTP),
    OPT_CALL("location-trusted", 0, OPTION_BOOLEAN, opt_location_trusted, nullptr,
             "Follow redirects and send credentials along", HELP_AUTH | HELP_HTTP),
    OPT_CALL("manual", 'M', OPTION_BOOLEAN, opt_manual, nullptr, "Show the manual", HELP_VUDE),
    OPT_FLAG("netrc", 'n', netrc, nullptr, "Take credentials from ~/.netrc", HELP_VUDE),
    OPT_FLAG("netrc-optional", 0, netrc_optional, nullptr,
             "Use ~/.netrc or the URL, whichever has credentials", HELP_VUDE),
    OPT_CALL("buffer", 'N', OPTION_BOOLEAN, opt_buffer, nullptr,
             "Write received data without buffering", HELP_AS_NO | HELP_VUDE),
    OPT_CALL("remote-name-all", 0, OPTION_BOOLEAN, opt_remote_name_all, nullptr,
             "Name every output after its remote file", HELP_OUTPUT),
    OPT_FLAG("proxytunnel", 'p', proxytunnel, nullptr,
             "Tunnel through the HTTP proxy with CONNECT", HELP_PROXY),
    OPT_CALL("disable", 'q', OPTION_BOOLEAN, opt_disable, nullptr,
             "Do not read the default configuration file", HELP_VUDE),
    OPT_FLAG("remote-time", 'R', remote_time, nullptr,
             "Give the local file the remote file's time", HELP_OUTPUT),
    OPT_CALL("silent", 's', OPTION_BOOLEAN, opt_silent, nullptr,
             "Silent mode", HELP_VERBOSE | HELP_SHORT),
    OPT_CALL("show-error", 'S', OPTION_BOOLEAN, opt_show_error, nullptr,
             "Show errors even when silent", HELP_VUDE),
    OPT_CALL("verbose", 'v', OPTION_BOOLEAN, opt_verbose, nullptr,
             "Make the operation more talkative", HELP_VERBOSE | HELP_SHORT),
    OPT_CALL("version", 'V', OPTION_BOOLEAN, opt_version, nullptr,
             "Show version number and quit", HELP_VUDE | HELP_SHORT),
    OPT_CALL("parallel", 'Z', OPTION_BOOLEAN, opt_parallel, nullptr,
             "Run the transfers in parallel", HELP_CONNECTION | HELP_VUDE),
    OPT_CALL("parallel-immediate", 0, OPTION_BOOLEAN, opt_parallel_immediate, nullptr,
             "Open new connections instead of waiting to share", HELP_CONNECTION | HELP_VUDE),
    OPT_CALL("progress-bar", '#', OPTION_BOOLEAN, opt_progress_bar, nullptr,
             "Show a progress bar instead of the meter", HELP_VERBOSE),
    OPT_CALL("progress-meter", 0, OPTION_BOOLEAN, opt_progress_meter, nullptr,
             "Hide the progress meter only", HELP_AS_NO | HELP_VERBOSE),
    OPT_CALL("url", 0, OPTION_STRING, opt_url, "<url>", "URL to work with", HELP_VUDE),
    OPT_STRING("dns-ipv4-addr", 0, dns_ipv4_addr, "<address>",
               "Local IPv4 address for DNS requests", HELP_DNS),
    OPT_STRING("dns-ipv6-addr", 0, dns_ipv6_addr, "<address>",
               "Local IPv6 address for DNS requests", HELP_DNS),
    OPT_STRING("egd-file", 0, egd_file, "<file>",
               "Entropy gathering daemon socket for random data", HELP_TLS),
    OPT_CALL("oauth2-bearer", 0, OPTION_STRING, opt_oauth2_bearer, "<token>",
             "OAuth 2 bearer token", HELP_AUTH),
    OPT_CALL("connect-timeout", 0, OPTION_STRING, opt_connect_timeout, "<fractional seconds>",
             "Longest time a connection may take", HELP_CONNECTION),
    OPT_STRING("doh-url", 0, doh_url, "<URL>", "Resolve host names over DNS-over-HTTPS", HELP_DNS),
    OPT_STRING("ciphers", 0, ciphers, "<list of ciphers>", "TLS ciphers to offer", HELP_TLS),
    OPT_STRING("dns-interface", 0, dns_interface, "<interface>",
               "Network interface for DNS requests", HELP_DNS),
    OPT_STRING("dns-servers", 0, dns_servers, "<addresses>",
               "DNS servers to ask instead of the system ones", HELP_DNS),
    OPT_CALL("limit-rate", 0, OPTION_STRING, opt_limit_rate, "<speed>",
             "Cap the transfer speed", HELP_CONNECTION),
    OPT_CALL("create-file-mode", 0, OPTION_STRING, opt_create_file_mode, "<mode>",
             "Permissions of files created remotely",
             HELP_FILE | HELP_SCP | HELP_SFTP | HELP_UPLOAD),
    OPT_CALL("max-redirs", 0, OPTION_STRING, opt_max_redirs, "<num>",
             "Most redirects to follow", HELP_HTTP),
    OPT_CALL("aws-sigv4", 0, OPTION_STRING, opt_aws_sigv4,
             "<provider1[:provider2[:region[:service]]]>", "AWS V4 request signing",
             HELP_AUTH | HELP_HTTP),
    OPT_STRING("interface", 0, interface, "<name>",
               "Send from this interface or address", HELP_CONNECTION),
    OPT_CALL("krb", 0, OPTION_STRING, opt_krb, "<level>",
             "Kerberos security level for FTP", HELP_FTP),
    OPT_CALL("krb4", 0, OPTION_STRING, opt_krb, nullptr, nullptr, 0),
    OPT_CALL("max-filesize", 0, OPTION_STRING, opt_max_filesize, "<bytes>",
             "Largest file size to accept", HELP_CONNECTION),
    OPT_CALL("socks5", 0, OPTION_STRING, opt_socks5, "<host[:port]>",
             "Go through this SOCKS5 proxy", HELP_PROXY),
    OPT_NUMBER("retry", 0, retry_count, "<num>",
               "Retry failed transfers this many times", HELP_VUDE),
    OPT_CALL("retry-delay", 0, OPTION_STRING, opt_retry_delay, "<seconds>",
             "Wait this long between retries", HELP_VUDE),
    OPT_CALL("retry-max-time", 0, OPTION_STRING, opt_retry_max_time, "<seconds>",
             "Stop retrying after this long", HELP_VUDE),
    OPT_STRING("ftp-account", 0, ftp_account, "<data>",
               "Account data for the FTP ACCT command", HELP_AUTH | HELP_FTP),
    OPT_CALL("ftp-method", 0, OPTION_STRING, opt_ftp_method, "<method>",
             "How to walk FTP directories", HELP_FTP),
    OPT_CALL("local-port", 0, OPTION_STRING, opt_local_port, "<num/range>",
             "Local port or port range to connect from", HELP_CONNECTION),
    OPT_CALL("socks4", 0, OPTION_STRING, opt_socks4, "<host[:port]>",
             "Go through this SOCKS4 proxy", HELP_PROXY),
    OPT_CALL("socks4a", 0, OPTION_STRING, opt_socks4a, "<host[:port]>",
             "Go through this SOCKS4a proxy", HELP_PROXY),
    OPT_STRING("ftp-alternative-to-user", 0, ftp_alternative_to_user, "<command>",
               "Command to send when USER is refused", HELP_FTP),
    OPT_CALL("ftp-ssl-ccc-mode", 0, OPTION_STRING, opt_ftp_ssl_ccc_mode, "<active/passive>",
             "Who ends TLS on the control channel", HELP_FTP | HELP_TLS),
    OPT_CALL("libcurl", 0, OPTION_STRING, opt_libcurl, "<file>",
             "Write equivalent library code to this file", HELP_VUDE),
    OPT_CALL("socks5-hostname", 0, OPTION_STRING, opt_socks5_hostname, "<host[:port]>",
             "SOCKS5 proxy that resolves the host names", HELP_PROXY),
    OPT_NUMBER("keepalive-time", 0, keepalive_time, "<seconds>",
               "Idle seconds before a keepalive probe", HELP_CONNECTION),
    OPT_STRING("noproxy", 0, no_proxy, "<no-proxy-list>",
               "Hosts to reach without the proxy", HELP_PROXY),
    OPT_CALL("proxy1.0", 0, OPTION_STRING, opt_proxy1_0, "<host[:port]>",
             "Go through this HTTP/1.0 proxy", HELP_PROXY),
    OPT_NUMBER("tftp-blksize", 0, tftp_blksize, "<value>", "TFTP block size", HELP_TFTP),
    OPT_STRING("mail-from", 0, mail_from, "<address>", "Sender address of the mail", HELP_SMTP),
    OPT_CALL("mail-rcpt", 0, OPTION_STRING, opt_mail_rcpt, "<address>",
             "Recipient address of the mail", HELP_SMTP),
    OPT_CALL("proto", 0, OPTION_STRING, opt_proto, "<protocols>",
             "Allow only these protocols", HELP_CONNECTION | HELP_VUDE),
    OPT_CALL("proto-redir", 0, OPTION_STRING, opt_proto_redir, "<protocols>",
             "Allow only these protocols after a redirect", HELP_CONNECTION | HELP_VUDE),
    OPT_CALL("resolve", 0, OPTION_STRING, opt_resolve, "<[+]host:port:addr[,addr]...>",
             "Resolve host:port to this address", HELP_CONNECTION),
    OPT_CALL("delegation", 0, OPTION_STRING, opt_delegation, "<LEVEL>",
             "Allow the server to use your GSS-API credentials", HELP_AUTH),
    OPT_STRING("mail-auth", 0, mail_auth, "<address>",
               "Originator address for the AUTH parameter", HELP_SMTP),
    OPT_STRING("sasl-authzid", 0, sasl_authzid, "<identity>",
               "Identity to act as for SASL PLAIN", HELP_AUTH),
    OPT_STRING("socks5-gssapi-service", 0, proxy_service_name, "<name>",
               "GSS-API service name for the SOCKS5 proxy", HELP_AUTH | HELP_PROXY),
    OPT_STRING("proxy-service-name", 0, proxy_service_name, "<name>",
               "SPNEGO service name for the proxy", HELP_PROXY | HELP_TLS),
    OPT_STRING("service-name", 0, service_name, "<name>", "SPNEGO service name", HELP_MISC),
    OPT_CALL("proto-default", 0, OPTION_STRING, opt_proto_default, "<protocol>",
             "Protocol for URLs without a scheme", HELP_CONNECTION | HELP_VUDE),
    OPT_CALL("expect100-timeout", 0, OPTION_STRING, opt_expect100_timeout, "<seconds>",
             "How long to wait for a 100-continue answer", HELP_HTTP),
    OPT_CALL("connect-to", 0, OPTION_STRING, opt_connect_to, "<HOST1:PORT1:HOST2:PORT2>",
             "Use another host and port instead", HELP_CONNECTION),
    OPT_CALL("tls-max", 0, OPTION_STRING, opt_tls_max, "<VERSION>",
             "Highest TLS version to use", HELP_TLS),
    OPT_NUMBER("happy-eyeballs-timeout-ms", 0, happy_eyeballs_timeout_ms, "<milliseconds>",
               "IPv6 head start over IPv4", HELP_CONNECTION),
    OPT_STRING("tls13-ciphers", 0, tls13_ciphers, "<ciphersuite list>",
               "TLS 1.3 cipher suites to offer", HELP_TLS),
    OPT_STRING("proxy-tls13-ciphers", 0, proxy_tls13_ciphers, "<ciphersuite list>",
               "TLS 1.3 ciphers for HTTPS proxy", HELP_PROXY | HELP_TLS),
    OPT_STRING("user-agent", 'A', user_agent, "<name>",
               "Send User-Agent <name> to server", HELP_HTTP | HELP_SHORT),
    OPT_CALL("cookie", 'b', OPTION_STRING, opt_cookie, "<data|filename>",
             "Send cookies given as text or read from a file", HELP_HTTP),
    OPT_CALL("alt-svc", 0, OPTION_STRING, opt_alt_svc, "<file name>",
             "Keep the alt-svc cache in this file", HELP_HTTP),
    OPT_CALL("hsts", 0, OPTION_STRING, opt_hsts, "<file name>",
             "Keep the HSTS cache in this file", HELP_HTTP),
    OPT_STRING("cookie-jar", 'c', cookie_jar, "<filename>",
               "Save cookies to this file when done", HELP_HTTP),
    OPT_CALL("continue-at", 'C', OPTION_STRING, opt_continue_at, "<offset>",
             "Resume the transfer at this offset", HELP_CONNECTION),
    OPT_CALL("data", 'd', OPTION_STRING, opt_data, "<data>",
             "HTTP POST data", HELP_HTTP | HELP_POST | HELP_UPLOAD | HELP_SHORT),
    OPT_CALL("data-raw", 0, OPTION_STRING, opt_data_raw, "<data>",
             "HTTP POST data without '@' file handling", HELP_HTTP | HELP_POST | HELP_UPLOAD),
    OPT_CALL("data-ascii", 0, OPTION_STRING, opt_data_ascii, "<data>",
             "HTTP POST text data", HELP_HTTP | HELP_POST | HELP_UPLOAD),
    OPT_CALL("data-binary", 0, OPTION_STRING, opt_data_binary, "<data>",
             "HTTP POST data sent exactly as given", HELP_HTTP | HELP_POST | HELP_UPLOAD),
    OPT_CALL("data-urlencode", 0, OPTION_STRING, opt_data_urlencode, "<data>",
             "HTTP POST data, URL-encoded", HELP_HTTP | HELP_POST | HELP_UPLOAD),
    OPT_CALL("referer", 'e', OPTION_STRING, opt_referer, "<URL>",
             "Referrer URL to send", HELP_HTTP),
    OPT_STRING("cert-type", 0, cert_type, "<type>",
               "Type of the client certificate (DER/PEM/ENG)", HELP_TLS),
    OPT_STRING("key-type", 0, key_type, "<type>",
               "Type of the private key (DER/PEM/ENG)", HELP_TLS),
    OPT_STRING("pass", 0, key_password, "<phrase>",
               "Pass phrase of the private key", HELP_AUTH | HELP_SSH | HELP_TLS),
    OPT_CALL("engine", 0, OPTION_STRING, opt_engine, "<name>", "Crypto engine to use", HELP_TLS),
    OPT_STRING("pubkey", 0, ssh_pubkey, "<key>",
               "SSH public key file", HELP_AUTH | HELP_SCP | HELP_SFTP),
    OPT_CALL("hostpubmd5", 0, OPTION_STRING, opt_hostpubmd5, "<md5>",
             "MD5 of the SSH host public key to accept", HELP_SCP | HELP_SFTP),
    OPT_CALL("tlsuser", 0, OPTION_STRING, opt_tlsuser, "<name>",
             "TLS user name", HELP_AUTH | HELP_TLS),
    OPT_CALL("tlspassword", 0, OPTION_STRING, opt_tlspassword, "<string>",
             "TLS password", HELP_AUTH | HELP_TLS),
    OPT_CALL("tlsauthtype", 0, OPTION_STRING, opt_tlsauthtype, "<type>",
             "TLS authentication type", HELP_AUTH | HELP_TLS),
    OPT_STRING("pinnedpubkey", 0, pinned_pubkey, "<hashes>",
               "Public key hashes the server must match", HELP_TLS),
    OPT_STRING("proxy-pinnedpubkey", 0, proxy_pinned_pubkey, "<hashes>",
               "Key hashes the HTTPS proxy must match", HELP_PROXY | HELP_TLS),
    OPT_CALL("proxy-tlsuser", 0, OPTION_STRING, opt_proxy_tlsuser, "<name>",
             "TLS user name for the HTTPS proxy", HELP_AUTH | HELP_PROXY | HELP_TLS),
    OPT_CALL("proxy-tlspassword", 0, OPTION_STRING, opt_proxy_tlspassword, "<string>",
             "TLS password for the HTTPS proxy", HELP_AUTH | HELP_PROXY | HELP_TLS),
    OPT_CALL("proxy-tlsauthtype", 0, OPTION_STRING, opt_proxy_tlsauthtype, "<type>",
             "TLS authentication type with the HTTPS proxy", HELP_AUTH | HELP_PROXY | HELP_TLS),
    OPT_STRING("proxy-cert-type", 0, proxy_cert_type, "<type>",
               "Type of the HTTPS proxy client certificate", HELP_PROXY | HELP_TLS),
    OPT_STRING("proxy-key-type", 0, proxy_key_type, "<type>",
               "Type of the HTTPS proxy private key", HELP_PROXY | HELP_TLS),
    OPT_STRING("proxy-pass", 0, proxy_key_password, "<phrase>",
               "Pass phrase of the HTTPS proxy private key", HELP_AUTH | HELP_PROXY | HELP_TLS),
    OPT_STRING("proxy-ciphers", 0, proxy_ciphers, "<list>",
               "TLS ciphers to offer the HTTPS proxy", HELP_PROXY | HELP_TLS),
    OPT_STRING("login-options", 0, login_options, "<options>",
               "Options for the server login", HELP_AUTH | HELP_IMAP | HELP_POP3 | HELP_SMTP),
    OPT_STRING("curves", 0, curves, "<algorithm list>",
               "Key exchange curves to request for TLS", HELP_TLS),
    OPT_CALL("form", 'F', OPTION_STRING, opt_form, "<name=content>",
             "Add a multipart form field", HELP_HTTP | HELP_UPLOAD),
    OPT_CALL("form-string", 0, OPTION_STRING, opt_form_string, "<name=string>",
             "Add a multipart form field with literal text", HELP_HTTP | HELP_UPLOAD),
    OPT_STRING("request-target", 0, request_target, "<path>",
               "Request target to send instead of the path", HELP_HTTP),
    OPT_CALL("header", 'H', OPTION_STRING, opt_header, "<header/@file>",
             "Send an extra header", HELP_HTTP),
    OPT_CALL("proxy-header", 0, OPTION_STRING, opt_proxy_header, "<header/@file>",
             "Send an extra header to the proxy", HELP_PROXY),
    OPT_CALL("max-time", 'm', OPTION_STRING, opt_max_time, "<fractional seconds>",
             "Longest time the whole transfer may take", HELP_CONNECTION),
    OPT_STRING("output-dir", 0, output_dir, "<dir>", "Directory for the output files", HELP_VUDE),
    OPT_STRING("ftp-port", 'P', ftp_port, "<address>",
               "Use active FTP with this address", HELP_FTP),
    OPT_CALL("quote", 'Q', OPTION_STRING, opt_quote, "<command>",
             "Send a command to the server", HELP_FTP | HELP_SFTP),
    OPT_CALL("range", 'r', OPTION_STRING, opt_range, "<range>",
             "Fetch only this byte range", HELP_FILE | HELP_FTP | HELP_HTTP | HELP_SFTP),
    OPT_CALL("telnet-option", 't', OPTION_STRING, opt_telnet_option, "<opt=val>",
             "Set a TELNET option", HELP_TELNET),
    OPT_STRING("user", 'u', user_password, "<user:password>",
               "Server user and password", HELP_AUTH | HELP_SHORT),
    OPT_STRING("proxy-user", 'U', proxy_user_password, "<user:password>",
               "Proxy user and password", HELP_AUTH | HELP_PROXY),
    OPT_CALL("write-out", 'w', OPTION_STRING, opt_write_out, "<format>",
             "Print this text after each transfer", HELP_VERBOSE),
    OPT_CALL("proxy", 'x', OPTION_STRING, opt_proxy, "[protocol://]host[:port]",
             "Go through this proxy", HELP_PROXY),
    OPT_STRING("preproxy", 0, preproxy, "[protocol://]host[:port]",
               "Proxy to pass before the main proxy", HELP_PROXY),
    OPT_STRING("request", 'X', custom_request, "<command>",
               "Request method or command to use", HELP_CONNECTION),
    OPT_CALL("speed-limit", 'Y', OPTION_STRING, opt_speed_limit, "<speed>",
             "Lowest speed before a transfer is abandoned", HELP_CONNECTION),
    OPT_CALL("speed-time", 'y', OPTION_STRING, opt_speed_time, "<seconds>",
             "How long the speed may stay below the limit", HELP_CONNECTION),
    OPT_CALL("time-cond", 'z', OPTION_STRING, opt_time_cond, "<time>",
             "Transfer only if newer or older than this time", HELP_FTP | HELP_HTTP),
    OPT_CALL("parallel-max", 0, OPTION_STRING, opt_parallel_max, "<num>",
             "Most transfers at the same time", HELP_CONNECTION | HELP_VUDE),
    OPT_FILENAME("random-file", 0, random_file, "<file>",
                 "File to seed the random generator from", HELP_MISC),
    OPT_CALL("trace", 0, OPTION_FILENAME, opt_trace, "<file>",
             "Write a full trace to this file", HELP_VERBOSE),
    OPT_CALL("trace-ascii", 0, OPTION_FILENAME, opt_trace_ascii, "<file>",
             "Write a text-only trace to this file", HELP_VERBOSE),
    OPT_CALL("stderr", 0, OPTION_FILENAME, opt_stderr, "<file>",
             "Send messages to this file instead of stderr", HELP_VERBOSE),
    OPT_CALL("unix-socket", 0, OPTION_FILENAME, opt_unix_socket, "<path>",
             "Connect through this Unix domain socket", HELP_CONNECTION),
    OPT_CALL("abstract-unix-socket", 0, OPTION_FILENAME, opt_abstract_unix_socket, "<path>",
             "Connect via an abstract Unix domain socket", HELP_CONNECTION),
    OPT_FILENAME("dump-header", 'D', header_dump_file, "<filename>",
                 "Save the received headers to this file", HELP_FTP | HELP_HTTP),
    OPT_CALL("cert", 'E', OPTION_FILENAME, opt_cert, "<certificate[:password]>",
             "Client certificate file and password", HELP_TLS),
    OPT_FILENAME("cacert", 0, cacert, "<file>",
                 "Verify the peer with this CA certificate file", HELP_TLS),
    OPT_FILENAME("key", 0, key, "<key>", "Private key file", HELP_SSH | HELP_TLS),
    OPT_FILENAME("capath", 0, capath, "<dir>",
                 "Verify the peer with this CA certificate directory", HELP_TLS),
    OPT_FILENAME("crlfile", 0, crlfile, "<file>",
                 "Certificate revocation list in PEM format", HELP_TLS),
    OPT_CALL("proxy-cert", 0, OPTION_FILENAME, opt_proxy_cert, "<cert[:passwd]>",
             "Client certificate for the HTTPS proxy", HELP_PROXY | HELP_TLS),
    OPT_FILENAME("proxy-key", 0, proxy_key, "<key>",
                 "Private key for the HTTPS proxy", HELP_PROXY | HELP_TLS),
    OPT_FILENAME("proxy-crlfile", 0, proxy_crlfile, "<file>",
                 "Revocation list for the HTTPS proxy", HELP_PROXY | HELP_TLS),
    OPT_FILENAME("proxy-cacert", 0, proxy_cacert, "<file>",
                 "Verify the HTTPS proxy with this CA file", HELP_PROXY | HELP_TLS),
    OPT_FILENAME("proxy-capath", 0, proxy_capath, "<dir>",
                 "Verify the HTTPS proxy with this CA directory", HELP_PROXY | HELP_TLS),
    OPT_FILENAME("etag-save", 0, etag_save_file, "<file>",
                 "Save the received ETag to this file", HELP_HTTP),
    OPT_FILENAME("etag-compare", 0, etag_compare_file, "<file>",
                 "Send the ETag read from this file", HELP_HTTP),
    OPT_CALL("config", 'K', OPTION_FILENAME, opt_config, "<file>",
             "Read options from a file", HELP_VUDE),
    OPT_FILENAME("netrc-file", 0, netrc_file, "<filename>",
                 "Take credentials from this netrc file", HELP_VUDE),
    OPT_CALL("output", 'o', OPTION_FILENAME, opt_output, "<file>",
             "Write to file instead of stdout", HELP_VUDE | HELP_SHORT),
    OPT_CALL("upload-file", 'T', OPTION_FILENAME, opt_upload_file, "<file>",
             "Transfer local FILE to destination", HELP_UPLOAD | HELP_SHORT),
};


const size_t kOptionCount = sizeof kOptionTable / sizeof kOptionTable[0];

const OptionRow *find_short_option(char letter) {
  if (!letter)
    return nullptr;
  for (const OptionRow &row : kOptionTable) {
    if (row.letter == letter)
      return &row;
  }
  return nullptr;
}

ArgStatus find_long_option(const char *name, size_t length, const OptionRow **row) {
  const OptionRow *found = nullptr;
  int matches = 0;
  for (const OptionRow &candidate : kOptionTable) {
    if (curl_strequal(candidate.long_name, name)) {
      *row = &candidate;
      return ARG_OK;
    }
    // Comparing more characters than the name has also compares its end, so
    // a length beyond the name allows only an exact match.
    if (curl_strnequal(candidate.long_name, name, length)) {
      found = &candidate;
      matches++;
    }
  }
  if (matches > 1)
    return ARG_AMBIGUOUS;
  if (matches == 0)
    return ARG_UNKNOWN;
  *row = found;
  return ARG_OK;
}

namespace {

template <typename Field>
Field *field_of(const OptionRow *row, OptionGroup *group) {
  return reinterpret_cast<Field *>(reinterpret_cast<char *>(group) + row->field);
}

}  // namespace

ArgStatus apply_option_row(const OptionRow *row, const char *value, bool toggle,
                           RunSettings *settings, OptionGroup *group) {
  switch (row->store) {
  case STORE_STRING:
    return store_string(field_of<char *>(row, group), value);
  case STORE_FLAG:
    *field_of<bool>(row, group) = toggle;
    return ARG_OK;
  case STORE_NUMBER:
    return parse_non_negative(value, field_of<int>(row, group));
  case STORE_BY_HANDLER:
    break;
  }
  return row->handler(value, toggle, settings, group);
}

void free_stored_strings(OptionGroup *group) {
  for (const OptionRow &row : kOptionTable) {
    if (row.store != STORE_STRING)
      continue;
    char **field = field_of<char *>(&row, group);
    free(*field);
    *field = nullptr;
  }
}
