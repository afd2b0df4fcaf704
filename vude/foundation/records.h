// The configuration records of vude: RunSettings (one per run), OptionGroup
// (one per --next group of arguments) and UrlSpec (one URL of a group with
// the output and upload names given for it).
//
// A setting is named by the long option that sets it. Strings are owned heap
// copies (allocated with malloc/strdup) freed by free_groups; string lists are
// libcurl lists freed with curl_slist_free_all. Fields not given a default
// below start as zero, false or none.
#pragma once

#include <cstdint>
#include <cstdio>

#include <curl/curl.h>

struct FormPart;     // foundation/form_part.h
struct GlobPattern;  // foundation/url_pattern.h
struct OptionGroup;

enum TraceKind {
  TRACE_NONE = 0,    // no debug output
  TRACE_BINARY = 1,  // --trace: hex and text dump
  TRACE_ASCII = 2,   // --trace-ascii: text dump
  TRACE_PLAIN = 3,   // --verbose: "== Info:" lines and headers only
};

enum RequestKind {
  REQUEST_NONE = 0,
  REQUEST_GET = 1,
  REQUEST_HEAD = 2,
  REQUEST_MULTIPART_POST = 3,
  REQUEST_POST = 4,
};

// Names of the request kinds in messages, indexed by RequestKind.
extern const char *const kRequestKindNames[5];
// Method names a custom -X method is compared with, indexed by RequestKind.
extern const char *const kRequestKindMethods[5];

struct RunSettings {
  int show_errors;           // -S / -s tri-state: -1 undecided, 0 hide, 1 show (default -1)
  bool mute;                 // --silent: no wrapped messages, no per-URL headings
  bool progress_off;         // no progress meter for the current transfer
  bool stdout_is_terminal;   // the current transfer writes its body to a terminal
  FILE *error_stream;        // where messages go (default stderr; --stderr)
  bool error_stream_opened;  // error_stream was opened by us and is closed at the end
  char *trace_file_name;     // trace destination: "-" stdout, "%" error_stream, else a file
  FILE *trace_stream;        // the open trace destination
  bool trace_stream_opened;  // trace_stream was opened by us and is closed at the end
  TraceKind trace_kind;      // --trace, --trace-ascii, --verbose
  bool trace_time;           // --trace-time: prefix trace lines with the time of day
  int progress_mode;         // 0 progress meter, 1 progress bar (--progress-bar)
  bool fail_early;           // --fail-early
  bool styled_output;        // --styled-output: bold header names on a terminal (default 1)
  bool parallel;             // -Z/--parallel
  int parallel_max;          // --parallel-max: 1..300, otherwise 50 (default 50)
  bool parallel_immediate;   // --parallel-immediate
  char *help_category;       // -h/--help with a following argument
  OptionGroup *first_group;    // head of the group list
  OptionGroup *current_group;  // the group whose URLs are being turned into transfers
  OptionGroup *last_group;     // the group arguments are stored into
};

// UrlSpec flags.
enum : int {
  URL_HAS_OUTPUT = 0x1,       // an -o or -O was applied
  URL_HAS_URL = 0x2,          // the URL was set
  URL_USE_REMOTE_NAME = 0x4,  // -O, or --remote-name-all
  URL_HAS_UPLOAD = 0x8,       // a -T was applied
  URL_NO_UPLOAD_FILE = 0x10,  // -T with an empty name
};

struct UrlSpec {
  UrlSpec *next;      // next entry, none at the end
  char *url;          // the URL as given (before glob expansion)
  char *output_name;  // the -o/--output name given for this URL
  char *upload_name;  // the -T/--upload-file name given for this URL
  int flags;          // URL_* bits
  int number;         // serial number over the whole run, from 0, in creation order
};

struct OptionGroup {
  bool remote_time;  // -R/--remote-time
  char *random_file;  // --random-file
  char *egd_file;  // --egd-file
  char *user_agent;  // -A/--user-agent (default "vude/7.79.1", filled in when still none)
  curl_slist *cookie_strings;  // -b/--cookie with a value that contains "="
  char *cookie_jar;  // -c/--cookie-jar
  curl_slist *cookie_files;  // -b/--cookie with a file name
  char *alt_svc_file;  // --alt-svc
  char *hsts_file;  // --hsts
  bool junk_session_cookies;  // -j/--junk-session-cookies
  bool compressed;  // --compressed
  bool tr_encoding;  // --tr-encoding
  // --basic 0x1, --digest 0x2, --negotiate 0x4, --ntlm 0x8, --ntlm-wb 0x20, --oauth2-bearer 0x40,
  // --aws-sigv4 0x80, --anyauth all bits but 0x10 (libcurl CURLAUTH values)
  unsigned int auth_methods;
  bool resume;  // -C/--continue-at
  bool resume_from_size;  // -C -
  bool disable_epsv;  // --disable-epsv, --epsv (inverted)
  bool disable_eprt;  // --disable-eprt, --eprt (inverted)
  bool ftp_pret;  // --ftp-pret
  unsigned int allowed_protocols;  // --proto (default all bits set)
  bool allowed_protocols_given;  // --proto
  // --proto-redir (default 0xf3fffbef (every protocol but FILE 0x400, SCP 0x10, SMB 0x4000000 and
  // SMBS 0x8000000))
  unsigned int redirect_protocols;
  bool redirect_protocols_given;  // --proto-redir
  char *default_protocol;  // --proto-default
  int64_t resume_offset;  // -C/--continue-at
  char *post_data;  // -d family, joined with "&"
  int64_t post_data_size;  // -d family (default -1)
  // a file named with "@" (-d family, -H) could not be read: transfers fail
  bool unreadable_input;
  char *referer;  // -e/--referer
  double max_time;  // -m/--max-time
  double connect_timeout;  // --connect-timeout
  int max_redirs;  // --max-redirs (default 50)
  int64_t max_filesize;  // --max-filesize
  char *output_dir;  // --output-dir
  char *header_dump_file;  // -D/--dump-header
  char *ftp_port;  // -P/--ftp-port; cleared by --ftp-pasv
  char *interface;  // --interface
  int local_port;  // --local-port
  int local_port_range;  // --local-port (count of ports, 1 for a single port)
  char *range;  // -r/--range
  int speed_limit;  // -Y/--speed-limit; 1 when only -y was given
  int speed_time;  // -y/--speed-time; 30 when only -Y was given
  char *dns_servers;  // --dns-servers
  char *dns_interface;  // --dns-interface
  char *dns_ipv4_addr;  // --dns-ipv4-addr
  char *dns_ipv6_addr;  // --dns-ipv6-addr
  char *user_password;  // -u/--user
  char *login_options;  // --login-options
  char *tls_username;  // --tlsuser
  char *tls_password;  // --tlspassword
  char *tls_auth_type;  // --tlsauthtype
  char *proxy_tls_username;  // --proxy-tlsuser
  char *proxy_tls_password;  // --proxy-tlspassword
  char *proxy_tls_auth_type;  // --proxy-tlsauthtype
  char *proxy_user_password;  // -U/--proxy-user
  char *proxy;  // -x/--proxy, --socks4, --socks4a, --socks5, --socks5-hostname, --proxy1.0
  // the same options: 0 HTTP, 1 HTTP/1.0, 4 SOCKS4, 5 SOCKS5, 6 SOCKS4a, 7 SOCKS5 with host name
  // (libcurl CURLPROXY values)
  int proxy_type;
  char *no_proxy;  // --noproxy
  char *mail_from;  // --mail-from
  curl_slist *mail_recipients;  // --mail-rcpt
  char *mail_auth;  // --mail-auth
  bool mail_rcpt_allowfails;  // --mail-rcpt-allowfails
  char *sasl_authzid;  // --sasl-authzid
  bool sasl_ir;  // --sasl-ir
  bool proxytunnel;  // -p/--proxytunnel
  bool ftp_append;  // -a/--append
  bool use_ascii;  // -B/--use-ascii
  bool auto_referer;  // -e with ";auto"
  bool fail;  // -f/--fail
  bool fail_with_body;  // --fail-with-body
  bool include_headers;  // -i/--include, -I/--head
  bool no_body;  // -I/--head
  bool list_only;  // -l/--list-only
  bool follow_location;  // -L/--location, --location-trusted
  bool location_trusted;  // --location-trusted
  bool netrc_optional;  // --netrc-optional
  bool netrc;  // -n/--netrc
  char *netrc_file;  // --netrc-file
  UrlSpec *urls;  // URLs, --url, -o, -O, -T
  UrlSpec *urls_last;  // tail of urls
  UrlSpec *url_cursor;  // next entry to receive a URL
  UrlSpec *output_cursor;  // next entry to receive -o/-O
  UrlSpec *upload_cursor;  // next entry to receive -T
  char *doh_url;  // --doh-url
  char *ciphers;  // --ciphers
  char *proxy_ciphers;  // --proxy-ciphers
  char *tls13_ciphers;  // --tls13-ciphers
  char *proxy_tls13_ciphers;  // --proxy-tls13-ciphers
  char *cert;  // -E/--cert
  char *proxy_cert;  // --proxy-cert
  char *cert_type;  // --cert-type
  char *proxy_cert_type;  // --proxy-cert-type
  char *cacert;  // --cacert
  char *proxy_cacert;  // --proxy-cacert
  char *capath;  // --capath
  char *proxy_capath;  // --proxy-capath
  char *crlfile;  // --crlfile
  char *proxy_crlfile;  // --proxy-crlfile
  char *pinned_pubkey;  // --pinnedpubkey
  char *proxy_pinned_pubkey;  // --proxy-pinnedpubkey
  char *key;  // --key
  char *proxy_key;  // --proxy-key
  char *key_type;  // --key-type
  char *proxy_key_type;  // --proxy-key-type
  char *key_password;  // --pass, or the password part of --cert
  char *proxy_key_password;  // --proxy-pass, or the password part of --proxy-cert
  char *ssh_pubkey;  // --pubkey
  char *ssh_host_md5;  // --hostpubmd5
  char *engine;  // --engine
  char *etag_save_file;  // --etag-save
  char *etag_compare_file;  // --etag-compare
  bool crlf;  // --crlf
  char *custom_request;  // -X/--request
  char *curves;  // --curves
  char *krb_level;  // --krb
  char *request_target;  // --request-target
  // -0/--http1.0 1, --http1.1 2, --http2 3, --http2-prior-knowledge 5, --http3 30 (libcurl
  // CURL_HTTP_VERSION values)
  int http_version;
  bool http09_allowed;  // --http0.9
  bool no_buffer;  // -N/--no-buffer
  bool globoff;  // -g/--globoff
  bool use_get;  // -G/--get
  bool insecure;  // -k/--insecure
  bool doh_insecure;  // --doh-insecure
  bool proxy_insecure;  // --proxy-insecure
  bool cert_status;  // --cert-status
  bool doh_cert_status;  // --doh-cert-status
  bool create_dirs;  // --create-dirs
  bool ftp_create_dirs;  // --ftp-create-dirs
  bool ftp_skip_pasv_ip;  // --ftp-skip-pasv-ip (default 1)
  bool proxy_negotiate;  // --proxy-negotiate
  bool proxy_ntlm;  // --proxy-ntlm
  bool proxy_digest;  // --proxy-digest
  bool proxy_basic;  // --proxy-basic
  bool proxy_anyauth;  // --proxy-anyauth
  char *write_out;  // -w/--write-out
  curl_slist *quote;  // -Q/--quote without prefix
  curl_slist *post_quote;  // -Q with a leading "-"
  curl_slist *pre_quote;  // -Q with a leading "+"
  // -1/--tlsv1 1, --tlsv1.0 4, --tlsv1.1 5, --tlsv1.2 6, --tlsv1.3 7 (libcurl CURL_SSLVERSION
  // values)
  int ssl_version;
  int ssl_version_max;  // --tls-max
  int proxy_ssl_version;  // --proxy-tlsv1 1
  int ip_version;  // -4/--ipv4 1, -6/--ipv6 2
  int create_file_mode;  // --create-file-mode (default 0 (not given))
  // -z/--time-cond: 0 none, 1 modified since, 2 not modified since, 3 last modification (libcurl
  // CURL_TIMECOND values)
  int time_condition;
  int64_t time_value;  // -z/--time-cond (seconds since the epoch)
  curl_slist *headers;  // -H/--header
  curl_slist *proxy_headers;  // --proxy-header
  FormPart *form_root;  // -F/--form, --form-string
  FormPart *form_current;  // the part that further form arguments go into
  // built from form_root when the transfer is configured (build_mime)
  curl_mime *mime;
  curl_slist *telnet_options;  // -t/--telnet-option
  curl_slist *resolve;  // --resolve
  curl_slist *connect_to;  // --connect-to
  RequestKind request_kind;  // -F, -I
  int64_t send_rate_limit;  // --limit-rate
  int64_t receive_rate_limit;  // --limit-rate
  bool ftp_ssl;  // --ssl, --ftp-ssl
  bool ftp_ssl_required;  // --ssl-reqd, --ftp-ssl-reqd
  bool ftp_ssl_control;  // --ftp-ssl-control
  bool ftp_ssl_ccc;  // --ftp-ssl-ccc, --ftp-ssl-ccc-mode
  // --ftp-ssl-ccc-mode; 1 (passive) when only --ftp-ssl-ccc was given
  int ftp_ssl_ccc_mode;
  char *preproxy;  // --preproxy
  int socks5_gssapi_nec;  // --socks5-gssapi-nec
  unsigned int socks5_auth;  // --socks5-basic 0x1, --socks5-gssapi 0x4
  char *proxy_service_name;  // --proxy-service-name, --socks5-gssapi-service
  char *service_name;  // --service-name
  bool tcp_nodelay;  // --tcp-nodelay (default 1)
  bool tcp_fastopen;  // --tcp-fastopen
  int retry_count;  // --retry
  bool retry_all_errors;  // --retry-all-errors
  bool retry_connrefused;  // --retry-connrefused
  int retry_delay;  // --retry-delay (seconds)
  int retry_max_time;  // --retry-max-time (seconds)
  char *ftp_account;  // --ftp-account
  char *ftp_alternative_to_user;  // --ftp-alternative-to-user
  int ftp_method;  // --ftp-method: 1 multicwd, 2 nocwd, 3 singlecwd
  int tftp_blksize;  // --tftp-blksize
  bool tftp_no_options;  // --tftp-no-options
  bool ignore_content_length;  // --ignore-content-length
  bool no_sessionid;  // --no-sessionid
  bool raw;  // --raw
  bool post301;  // --post301
  bool post302;  // --post302
  bool post303;  // --post303
  bool no_keepalive;  // --no-keepalive
  int keepalive_time;  // --keepalive-time
  bool remote_header_name;  // -J/--remote-header-name
  int default_url_flags;  // --remote-name-all sets 0x4 (use_remote_name)
  bool xattr;  // --xattr
  int gssapi_delegation;  // --delegation: 0 none, 1 policy, 2 always
  bool ssl_allow_beast;  // --ssl-allow-beast
  bool proxy_ssl_allow_beast;  // --proxy-ssl-allow-beast
  bool ssl_no_revoke;  // --ssl-no-revoke
  bool ssl_revoke_best_effort;  // --ssl-revoke-best-effort
  bool ssl_auto_client_cert;  // --ssl-auto-client-cert
  bool proxy_ssl_auto_client_cert;  // --proxy-ssl-auto-client-cert
  char *oauth_bearer;  // --oauth2-bearer
  bool no_npn;  // --no-npn
  bool no_alpn;  // --no-alpn
  char *unix_socket_path;  // --unix-socket, --abstract-unix-socket
  bool abstract_unix_socket;  // --abstract-unix-socket
  bool false_start;  // --false-start
  bool path_as_is;  // --path-as-is
  double expect100_timeout;  // --expect100-timeout
  bool suppress_connect_headers;  // --suppress-connect-headers
  bool ssh_compression;  // --compressed-ssh
  int happy_eyeballs_timeout_ms;  // --happy-eyeballs-timeout-ms (default 200)
  bool haproxy_protocol;  // --haproxy-protocol
  bool disallow_username_in_url;  // --disallow-username-in-url
  char *aws_sigv4;  // --aws-sigv4
  RunSettings *settings;  // back reference to the run
  OptionGroup *prev_group;  // previous group
  OptionGroup *next_group;  // next group

  // Walk state used while the group's URL entries are turned into transfers
  // (see transfer/transfer_list.h, which also releases it).
  UrlSpec *walk_spec;         // entry being expanded
  GlobPattern *upload_glob;   // owned: pattern of the entry's upload name
  GlobPattern *url_glob;      // owned: pattern of the entry's URL
  char *output_template;      // owned: output name the expanded URLs fill in
  char *get_fields;           // owned: -d data moved into the URL by -G
  char *upload_name;          // owned: current expanded upload name
  int upload_count;           // upload names the pattern yields
  int upload_index;           // upload names used so far
  int url_count;              // URLs the pattern yields
  int url_index;              // URLs used so far
};

// Clears the whole record and sets the defaults. The caller then sets
// `settings`.
void init_group(OptionGroup *group);

// Appends a zeroed entry at the tail of group->urls with flags copied from
// default_url_flags and the next run-wide serial number. None when memory
// runs out.
UrlSpec *new_url_spec(OptionGroup *group);

// Frees every entry of group->urls with its strings and sets urls to none.
void free_url_list(OptionGroup *group);
