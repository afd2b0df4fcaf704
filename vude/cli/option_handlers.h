// The option handlers: one per long option that does more than store its
// value into a field (aliases share one; the other rows of the table name
// their field instead, see cli/option_table.h). Each is
// called by the dispatcher with the option's value (none for options without
// an argument), the toggle (false for a "--no-" form of a boolean option),
// the run's settings and the group to store into, and returns ARG_OK or the
// reason the option failed.
//
// Aliases: --krb4 uses opt_krb, --ssl opt_ftp_ssl, --ssl-reqd
// opt_ftp_ssl_reqd; --proxy-service-name and --socks5-gssapi-service store
// the same field.
#pragma once

#include "foundation/arg_status.h"
#include "foundation/records.h"

// The handler type; every handler below is declared with it and defined as
//   ArgStatus opt_name(const char *value, bool toggle, RunSettings *settings,
//                      OptionGroup *group)
using OptionHandlerFn = ArgStatus(const char *value, bool toggle, RunSettings *settings,
                                  OptionGroup *group);
using OptionHandler = OptionHandlerFn *;

OptionHandlerFn opt_http1_0;
OptionHandlerFn opt_http1_1;
OptionHandlerFn opt_http2;
OptionHandlerFn opt_http2_prior_knowledge;
OptionHandlerFn opt_http3;
OptionHandlerFn opt_tlsv1;
OptionHandlerFn opt_tlsv1_0;
OptionHandlerFn opt_tlsv1_1;
OptionHandlerFn opt_tlsv1_2;
OptionHandlerFn opt_tlsv1_3;
OptionHandlerFn opt_sslv2;
OptionHandlerFn opt_sslv3;
OptionHandlerFn opt_ipv4;
OptionHandlerFn opt_ipv6;
OptionHandlerFn opt_proxy_tlsv1;
OptionHandlerFn opt_get;
OptionHandlerFn opt_remote_name;
OptionHandlerFn opt_next;
OptionHandlerFn opt_epsv;
OptionHandlerFn opt_npn;
OptionHandlerFn opt_alpn;
OptionHandlerFn opt_compressed;
OptionHandlerFn opt_digest;
OptionHandlerFn opt_negotiate;
OptionHandlerFn opt_ntlm;
OptionHandlerFn opt_ntlm_wb;
OptionHandlerFn opt_basic;
OptionHandlerFn opt_anyauth;
OptionHandlerFn opt_proxy_ntlm;
OptionHandlerFn opt_eprt;
OptionHandlerFn opt_ftp_ssl;
OptionHandlerFn opt_ftp_pasv;
OptionHandlerFn opt_proxy_negotiate;
OptionHandlerFn opt_trace_time;
OptionHandlerFn opt_ftp_ssl_reqd;
OptionHandlerFn opt_sessionid;
OptionHandlerFn opt_ftp_ssl_control;
OptionHandlerFn opt_ftp_ssl_ccc;
OptionHandlerFn opt_keepalive;
OptionHandlerFn opt_socks5_gssapi_nec;
OptionHandlerFn opt_metalink;
OptionHandlerFn opt_test_event;
OptionHandlerFn opt_ssl_allow_beast;
OptionHandlerFn opt_ssl_auto_client_cert;
OptionHandlerFn opt_proxy_ssl_auto_client_cert;
OptionHandlerFn opt_cert_status;
OptionHandlerFn opt_doh_cert_status;
OptionHandlerFn opt_false_start;
OptionHandlerFn opt_ssl_no_revoke;
OptionHandlerFn opt_ssl_revoke_best_effort;
OptionHandlerFn opt_tcp_fastopen;
OptionHandlerFn opt_proxy_ssl_allow_beast;
OptionHandlerFn opt_socks5_basic;
OptionHandlerFn opt_socks5_gssapi;
OptionHandlerFn opt_fail;
OptionHandlerFn opt_fail_early;
OptionHandlerFn opt_styled_output;
OptionHandlerFn opt_mail_rcpt_allowfails;
OptionHandlerFn opt_fail_with_body;
OptionHandlerFn opt_help;
OptionHandlerFn opt_head;
OptionHandlerFn opt_location_trusted;
OptionHandlerFn opt_manual;
OptionHandlerFn opt_buffer;
OptionHandlerFn opt_remote_name_all;
OptionHandlerFn opt_disable;
OptionHandlerFn opt_silent;
OptionHandlerFn opt_show_error;
OptionHandlerFn opt_verbose;
OptionHandlerFn opt_version;
OptionHandlerFn opt_parallel;
OptionHandlerFn opt_parallel_immediate;
OptionHandlerFn opt_progress_bar;
OptionHandlerFn opt_progress_meter;
OptionHandlerFn opt_url;
OptionHandlerFn opt_oauth2_bearer;
OptionHandlerFn opt_connect_timeout;
OptionHandlerFn opt_limit_rate;
OptionHandlerFn opt_create_file_mode;
OptionHandlerFn opt_max_redirs;
OptionHandlerFn opt_aws_sigv4;
OptionHandlerFn opt_krb;
OptionHandlerFn opt_max_filesize;
OptionHandlerFn opt_socks5;
OptionHandlerFn opt_retry_delay;
OptionHandlerFn opt_retry_max_time;
OptionHandlerFn opt_ftp_method;
OptionHandlerFn opt_local_port;
OptionHandlerFn opt_socks4;
OptionHandlerFn opt_socks4a;
OptionHandlerFn opt_ftp_ssl_ccc_mode;
OptionHandlerFn opt_libcurl;
OptionHandlerFn opt_socks5_hostname;
OptionHandlerFn opt_proxy1_0;
OptionHandlerFn opt_mail_rcpt;
OptionHandlerFn opt_proto;
OptionHandlerFn opt_proto_redir;
OptionHandlerFn opt_resolve;
OptionHandlerFn opt_delegation;
OptionHandlerFn opt_proto_default;
OptionHandlerFn opt_expect100_timeout;
OptionHandlerFn opt_connect_to;
OptionHandlerFn opt_tls_max;
OptionHandlerFn opt_cookie;
OptionHandlerFn opt_alt_svc;
OptionHandlerFn opt_hsts;
OptionHandlerFn opt_continue_at;
OptionHandlerFn opt_data;
OptionHandlerFn opt_data_raw;
OptionHandlerFn opt_data_ascii;
OptionHandlerFn opt_data_binary;
OptionHandlerFn opt_data_urlencode;
OptionHandlerFn opt_referer;
OptionHandlerFn opt_engine;
OptionHandlerFn opt_hostpubmd5;
OptionHandlerFn opt_tlsuser;
OptionHandlerFn opt_tlspassword;
OptionHandlerFn opt_tlsauthtype;
OptionHandlerFn opt_proxy_tlsuser;
OptionHandlerFn opt_proxy_tlspassword;
OptionHandlerFn opt_proxy_tlsauthtype;
OptionHandlerFn opt_form;
OptionHandlerFn opt_form_string;
OptionHandlerFn opt_header;
OptionHandlerFn opt_proxy_header;
OptionHandlerFn opt_max_time;
OptionHandlerFn opt_quote;
OptionHandlerFn opt_range;
OptionHandlerFn opt_telnet_option;
OptionHandlerFn opt_write_out;
OptionHandlerFn opt_proxy;
OptionHandlerFn opt_speed_limit;
OptionHandlerFn opt_speed_time;
OptionHandlerFn opt_time_cond;
OptionHandlerFn opt_parallel_max;
OptionHandlerFn opt_trace;
OptionHandlerFn opt_trace_ascii;
OptionHandlerFn opt_stderr;
OptionHandlerFn opt_unix_socket;
OptionHandlerFn opt_abstract_unix_socket;
OptionHandlerFn opt_cert;
OptionHandlerFn opt_proxy_cert;
OptionHandlerFn opt_config;
OptionHandlerFn opt_output;
OptionHandlerFn opt_upload_file;
