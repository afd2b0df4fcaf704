#include "transfer/handle_setup.h"

#include <cstdlib>
#include <cstring>

#include <curl/mprintf.h>

#include "builders/form_parser.h"
#include "cli/config_file.h"
#include "cli/value_parsers.h"
#include "foundation/easy_handle.h"
#include "foundation/library_info.h"
#include "foundation/messages.h"
#include "foundation/text_buffer.h"
#include "output/header_callback.h"
#include "output/output_sink.h"
#include "output/progress_bar.h"
#include "output/rate_limit.h"
#include "output/trace.h"
#include "output/upload.h"
#include "transfer/transfer_list.h"
#include "transfer/url_helpers.h"

// Several options this program passes are marked deprecated by newer
// libcurl releases; they still work and are kept on purpose.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// Makes the setopt calls of one handle and keeps the result of the latest
// call; options of left-out protocols are never passed.
struct OptionSetter {
  EasyHandle *easy;
  CURLcode result;

  void number(CURLoption option, long value) {
    if (!is_skipped_option(option))
      result = curl_easy_setopt(easy, option, value);
  }
  void large(CURLoption option, curl_off_t value) {
    if (!is_skipped_option(option))
      result = curl_easy_setopt(easy, option, value);
  }
  void pointer(CURLoption option, const void *value) {
    if (!is_skipped_option(option))
      result = curl_easy_setopt(easy, option, value);
  }
  template <typename Function>
  void function(CURLoption option, Function *value) {
    if (!is_skipped_option(option))
      result = curl_easy_setopt(easy, option, value);
  }

  // Every handle set up here is new or has just been reset, so each of its
  // options holds libcurl's documented default. The calls below leave out a
  // value equal to that default (NULL, 0 or the one given): setting it would
  // change nothing. Options whose default the documentation leaves unclear,
  // or that changed between libcurl releases, go through the plain calls.
  void pointer_if(CURLoption option, const void *value, const void *libcurl_default = nullptr) {
    if (value != libcurl_default)
      pointer(option, value);
  }
  void text_if(CURLoption option, const char *value) { pointer_if(option, value); }
  void list_if(CURLoption option, const curl_slist *value) { pointer_if(option, value); }
  void number_if(CURLoption option, long value, long libcurl_default = 0) {
    if (value != libcurl_default)
      number(option, value);
  }
  void large_if(CURLoption option, curl_off_t value) {
    if (value != 0)
      large(option, value);
  }

  // Only when `on`.
  void flag_if(CURLoption option, bool on, long value) {
    if (on)
      number(option, value);
  }
};

// Fractions of a millisecond are cut off: 2.5 gives 2500 and 1.2345 gives 1234.
long milliseconds(double seconds) { return static_cast<long>(seconds * 1000); }

bool have_protocol(unsigned int bits) { return (builtin_protocols & bits) != 0; }

// The first flag in this order wins, so one choice is returned even when several are set: digest
// with basic gives CURLAUTH_DIGEST. For 0 the caller leaves CURLOPT_PROXYAUTH alone.
long proxy_auth_value(const OptionGroup *group) {
  if (group->proxy_anyauth)
    return static_cast<long>(CURLAUTH_ANY);
  if (group->proxy_negotiate)
    return static_cast<long>(CURLAUTH_NEGOTIATE);
  if (group->proxy_ntlm)
    return static_cast<long>(CURLAUTH_NTLM);
  if (group->proxy_digest)
    return static_cast<long>(CURLAUTH_DIGEST);
  if (group->proxy_basic)
    return static_cast<long>(CURLAUTH_BASIC);
  return 0;
}

// netrc_optional outranks the other two, and a netrc_file by itself already makes the file
// required.
long netrc_value(const OptionGroup *group) {
  if (group->netrc_optional)
    return CURL_NETRC_OPTIONAL;
  if (group->netrc || group->netrc_file)
    return CURL_NETRC_REQUIRED;
  return CURL_NETRC_IGNORED;
}

// The order of the tests decides, so ftp_ssl together with ftp_ssl_control gives CURLUSESSL_TRY.
// The caller passes nothing for CURLUSESSL_NONE.
long use_ssl_value(const OptionGroup *group) {
  if (group->ftp_ssl_required)
    return CURLUSESSL_ALL;
  if (group->ftp_ssl)
    return CURLUSESSL_TRY;
  if (group->ftp_ssl_control)
    return CURLUSESSL_CONTROL;
  return CURLUSESSL_NONE;
}

// A certificate or key named by a PKCS#11 URI without a type is an engine
// object.
void fill_engine_type(const char *name, char **type) {
  // A type already present is left alone, so an explicit one wins and a second setup of the same
  // group does not allocate again.
  if (name && !*type && has_pkcs11_prefix(name))
    *type = strdup("ENG");
}

// The --cookie name=value entries joined with ";". 27 when they do not fit.
CURLcode join_cookies(const curl_slist *list, TextBuffer *joined) {
  // The first entry goes in bare and later ones get the separator in front: a=1 and b=2 give
  // "a=1;b=2". The buffer is set up here but freed by the caller, after a failure too.
  text_init(joined, kCookieHeaderLimit);
  for (const curl_slist *entry = list; entry; entry = entry->next) {
    int result = entry == list ? text_add_string(joined, entry->data)
                               : text_add_format(joined, ";%s", entry->data);
    if (result != CURLE_OK)
      return CURLE_OUT_OF_MEMORY;
  }
  return CURLE_OK;
}

// A CA directory; a libcurl without CA-path support only gets a warning
// naming `source` (none for silence). Returns false when the setup must end.
bool set_ca_path(RunSettings *settings, OptionSetter &set, CURLoption option, const char *path,
                 const char *source) {
  set.pointer(option, path);
  // A missing feature is turned back into CURLE_OK and does not end the setup, while other errors
  // do.
  if (set.result == CURLE_NOT_BUILT_IN) {
    if (source)
      show_warning(settings, "ignoring %s, not supported by libcurl\n", source);
    set.result = CURLE_OK;
  }
  return set.result == CURLE_OK;
}

// The known-hosts path, looked up by the first transfer that found a home
// directory and kept for the others: the environment it comes from stays as
// it is for the whole run, and the lookup (three variables copied, maybe a
// file opened) would otherwise run for every transfer.
char *known_hosts_path = nullptr;

// The known-hosts file below the home directory. Returns false when the
// setup must end.
bool set_known_hosts(RunSettings *settings, OptionSetter &set) {
  if (!known_hosts_path) {
    char *home = find_home_dir(nullptr);
    if (!home) {
      show_warning(settings, "No home dir, couldn't find known_hosts file!");
      return set.result == CURLE_OK;
    }
    // Joined by hand: the printf engine costs more than the rest together.
    static const char kTail[] = "/.ssh/known_hosts";
    size_t home_length = strlen(home);
    known_hosts_path = static_cast<char *>(malloc(home_length + sizeof kTail));
    if (known_hosts_path) {
      memcpy(known_hosts_path, home, home_length);
      memcpy(known_hosts_path + home_length, kTail, sizeof kTail);
    }
    free(home);
    if (!known_hosts_path)
      return set.result == CURLE_OK;
  }
  set.pointer(CURLOPT_SSH_KNOWNHOSTS, known_hosts_path);
  if (set.result == CURLE_UNKNOWN_OPTION)
    set.result = CURLE_OK;
  return set.result == CURLE_OK;
}

}  // namespace

// An explicit version wins. Otherwise a library with HTTP/2 gets CURL_HTTP_VERSION_2TLS, which
// tries HTTP/2 over HTTPS only, and 0 makes the caller pass no version at all.
long chosen_http_version(const OptionGroup *group) {
  if (group->http_version)
    return group->http_version;
  return has_feature(CURL_VERSION_HTTP2) ? CURL_HTTP_VERSION_2TLS : 0;
}

// The setters of OptionSetter ask this before each call, so lines that pass one of these options
// change neither the handle nor the result.
bool is_skipped_option(CURLoption option) {
  return option == CURLOPT_TFTP_BLKSIZE || option == CURLOPT_TFTP_NO_OPTIONS ||
         option == CURLOPT_TELNETOPTIONS || option == CURLOPT_INTERLEAVEDATA;
}

CURLcode configure_handle(RunSettings *settings, OptionGroup *group, TransferJob *job,
                          CURLSH *share, bool capath_from_env) {
  OptionGroup *g = group;
  OptionSetter set{job->easy, CURLE_OK};
  const bool http = have_protocol(CURLPROTO_HTTP);
  const bool http_or_rtsp = have_protocol(CURLPROTO_HTTP | CURLPROTO_RTSP);
  const bool ssh = have_protocol(CURLPROTO_SCP | CURLPROTO_SFTP);


  set.pointer_if(CURLOPT_SHARE, share);
  if (set.result != CURLE_OK)
    return set.result;

  // Connection basics, callbacks and the target.
  set.flag_if(CURLOPT_TCP_NODELAY, !g->tcp_nodelay, 0L);
  set.flag_if(CURLOPT_TCP_FASTOPEN, g->tcp_fastopen, 1L);
  set.pointer(CURLOPT_WRITEDATA, job);
  set.pointer(CURLOPT_INTERLEAVEDATA, job);
  set.function(CURLOPT_WRITEFUNCTION, on_body_data);
  if (g->send_rate_limit > 0) {
    set.pointer(CURLOPT_READDATA, job);
    set.function(CURLOPT_READFUNCTION, on_limited_upload_read);
  } else {
    set.pointer(CURLOPT_READDATA, &job->upload);
    set.function(CURLOPT_READFUNCTION, on_upload_read);
  }
  set.pointer(CURLOPT_SEEKDATA, &job->upload);
  set.function(CURLOPT_SEEKFUNCTION, on_upload_seek);
  bool small_rate = g->receive_rate_limit > 0 && g->receive_rate_limit < 102400;
  set.number(CURLOPT_BUFFERSIZE, small_rate ? static_cast<long>(g->receive_rate_limit) : 102400L);
  set.pointer(CURLOPT_URL, job->url);
  set.number_if(CURLOPT_NOPROGRESS, settings->progress_off ? 1L : 0L, 1L);
  set.flag_if(CURLOPT_NOBODY, g->no_body, 1L);
  set.text_if(CURLOPT_XOAUTH2_BEARER, g->oauth_bearer);

  // Proxy.
  set.text_if(CURLOPT_PROXY, g->proxy);
  if (g->proxy)
    set.number(CURLOPT_PROXYTYPE, g->proxy_type);
  set.text_if(CURLOPT_PROXYUSERPWD, g->proxy_user_password);
  set.number_if(CURLOPT_HTTPPROXYTUNNEL, g->proxytunnel);
  set.text_if(CURLOPT_PRE_PROXY, g->preproxy);
  long proxy_auth = proxy_auth_value(g);
  if (proxy_auth)
    set.number(CURLOPT_PROXYAUTH, proxy_auth);
  set.text_if(CURLOPT_NOPROXY, g->no_proxy);
  set.number_if(CURLOPT_SUPPRESS_CONNECT_HEADERS, g->suppress_connect_headers);

  // Request shape, file-transfer modes and credentials.
  set.number_if(CURLOPT_FAILONERROR, g->fail);
  set.text_if(CURLOPT_REQUEST_TARGET, g->request_target);
  set.number_if(CURLOPT_UPLOAD, job->upload_name ? 1L : 0L);
  set.number_if(CURLOPT_DIRLISTONLY, g->list_only);
  set.number_if(CURLOPT_APPEND, g->ftp_append);
  set.number_if(CURLOPT_NETRC, netrc_value(g), CURL_NETRC_IGNORED);
  set.text_if(CURLOPT_NETRC_FILE, g->netrc_file);
  set.number_if(CURLOPT_TRANSFERTEXT, g->use_ascii);
  set.text_if(CURLOPT_LOGIN_OPTIONS, g->login_options);
  set.text_if(CURLOPT_USERPWD, g->user_password);
  set.text_if(CURLOPT_RANGE, g->range);
  set.pointer(CURLOPT_ERRORBUFFER, job->error_text);
  set.number_if(CURLOPT_TIMEOUT_MS, milliseconds(g->max_time));

  // Request body. A file named with "@" that could not be read (-d, -H)
  // fails the transfer: the request would go out without what it held.
  if (g->unreadable_input)
    return CURLE_READ_ERROR;
  if (g->request_kind == REQUEST_MULTIPART_POST) {
    curl_mime_free(job->mime);
    job->mime = nullptr;
    int built = build_mime(job->easy, g->form_root, &job->mime,
                           g->send_rate_limit > 0 ? &job->send_gate : nullptr);
    if (built != CURLE_OK)
      return static_cast<CURLcode>(built);
    set.pointer(CURLOPT_MIMEPOST, job->mime);
  } else if (g->request_kind == REQUEST_POST) {
    set.pointer(CURLOPT_POSTFIELDS, g->post_data);
    set.large(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(g->post_data_size));
  }
  if (set.result != CURLE_OK)
    return set.result;

  // HTTP.
  if (g->auth_methods)
    set.number(CURLOPT_HTTPAUTH, static_cast<long>(g->auth_methods));
  set.list_if(CURLOPT_HTTPHEADER, g->headers);
  if (http_or_rtsp) {
    set.text_if(CURLOPT_REFERER, g->referer);
    set.text_if(CURLOPT_USERAGENT, g->user_agent);
  }
  if (http) {
    set.number_if(CURLOPT_FOLLOWLOCATION, g->follow_location);
    set.number_if(CURLOPT_UNRESTRICTED_AUTH, g->location_trusted);
    set.number_if(CURLOPT_AUTOREFERER, g->auto_referer);
    if (g->proxy_headers) {
      set.pointer(CURLOPT_PROXYHEADER, g->proxy_headers);
      set.number(CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
    }
    // Always passed: libcurl's default (unlimited) became 30 in 8.3.0.
    set.number(CURLOPT_MAXREDIRS, g->max_redirs);
    if (long version = chosen_http_version(g)) {
      // Always passed: libcurl's default version changed between releases.
      set.number(CURLOPT_HTTP_VERSION, version);
      if (needs_own_connection(job->url, g->default_protocol, version)) {
        set.number(CURLOPT_FRESH_CONNECT, 1L);
        set.number(CURLOPT_FORBID_REUSE, 1L);
      }
    }
    set.number_if(CURLOPT_POSTREDIR, (g->post301 ? CURL_REDIR_POST_301 : 0) |
                                         (g->post302 ? CURL_REDIR_POST_302 : 0) |
                                         (g->post303 ? CURL_REDIR_POST_303 : 0));
    if (g->compressed)
      set.pointer(CURLOPT_ACCEPT_ENCODING, "");
    set.flag_if(CURLOPT_TRANSFER_ENCODING, g->tr_encoding, 1L);
    // Always passed: its result tells whether libcurl knows the option, and
    // the default changed between releases.
    set.number(CURLOPT_HTTP09_ALLOWED, g->http09_allowed);
    if (set.result != CURLE_OK) {
      show_error(settings, "HTTP/0.9 is not supported in this build!\n");
      return set.result;
    }
  }

  // Transfer speed, resume and key passwords.
  set.text_if(CURLOPT_FTPPORT, g->ftp_port);
  set.number_if(CURLOPT_LOW_SPEED_LIMIT, g->speed_limit);
  set.number_if(CURLOPT_LOW_SPEED_TIME, g->speed_time);
  set.large_if(CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(g->send_rate_limit));
  set.large_if(CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(g->receive_rate_limit));
  set.large_if(CURLOPT_RESUME_FROM_LARGE,
               g->resume ? static_cast<curl_off_t>(g->resume_offset) : 0);
  set.text_if(CURLOPT_KEYPASSWD, g->key_password);
  set.text_if(CURLOPT_PROXY_KEYPASSWD, g->proxy_key_password);

  // SSH keys.
  if (ssh) {
    // The key files are always passed: libcurl documents a key file of the
    // home directory when the option is not used, and none when it is NULL.
    set.pointer(CURLOPT_SSH_PRIVATE_KEYFILE, g->key);
    set.pointer(CURLOPT_SSH_PUBLIC_KEYFILE, g->ssh_pubkey);
    set.text_if(CURLOPT_SSH_HOST_PUBLIC_KEY_MD5, g->ssh_host_md5);
    set.flag_if(CURLOPT_SSH_COMPRESSION, g->ssh_compression, 1L);
  }

  // Certificate authorities and revocation.
  set.text_if(CURLOPT_CAINFO, g->cacert);
  set.text_if(CURLOPT_PROXY_CAINFO, g->proxy_cacert);
  if (g->capath &&
      !set_ca_path(settings, set, CURLOPT_CAPATH, g->capath,
                   capath_from_env ? "SSL_CERT_DIR environment variable" : "--capath"))
    return set.result;
  if ((g->proxy_capath || g->capath) &&
      !set_ca_path(settings, set, CURLOPT_PROXY_CAPATH,
                   g->proxy_capath ? g->proxy_capath : g->capath,
                   g->proxy_capath ? "--proxy-capath" : nullptr))
    return set.result;
  set.text_if(CURLOPT_CRLFILE, g->crlfile);
  set.text_if(CURLOPT_PROXY_CRLFILE, g->proxy_crlfile ? g->proxy_crlfile : g->crlfile);
  set.text_if(CURLOPT_PINNEDPUBLICKEY, g->pinned_pubkey);
  set.text_if(CURLOPT_PROXY_PINNEDPUBLICKEY, g->proxy_pinned_pubkey);
  set.text_if(CURLOPT_SSL_EC_CURVES, g->curves);

  // TLS.
  if (has_feature(CURL_VERSION_SSL)) {
    fill_engine_type(g->cert, &g->cert_type);
    fill_engine_type(g->key, &g->key_type);
    fill_engine_type(g->proxy_cert, &g->proxy_cert_type);
    fill_engine_type(g->proxy_key, &g->proxy_key_type);
    set.text_if(CURLOPT_SSLCERT, g->cert);
    set.text_if(CURLOPT_PROXY_SSLCERT, g->proxy_cert);
    // The types are always passed: libcurl documents "PEM" as their default,
    // not what NULL stands for.
    set.pointer(CURLOPT_SSLCERTTYPE, g->cert_type);
    set.pointer(CURLOPT_PROXY_SSLCERTTYPE, g->proxy_cert_type);
    set.text_if(CURLOPT_SSLKEY, g->key);
    set.text_if(CURLOPT_PROXY_SSLKEY, g->proxy_key);
    set.pointer(CURLOPT_SSLKEYTYPE, g->key_type);
    set.pointer(CURLOPT_PROXY_SSLKEYTYPE, g->proxy_key_type);
    set.text_if(CURLOPT_AWS_SIGV4, g->aws_sigv4);
    set.number_if(CURLOPT_SSL_VERIFYPEER, g->insecure ? 0L : 1L, 1L);
    set.flag_if(CURLOPT_SSL_VERIFYHOST, g->insecure, 0L);
    set.flag_if(CURLOPT_DOH_SSL_VERIFYPEER, g->doh_insecure, 0L);
    set.flag_if(CURLOPT_DOH_SSL_VERIFYHOST, g->doh_insecure, 0L);
    set.number_if(CURLOPT_PROXY_SSL_VERIFYPEER, g->proxy_insecure ? 0L : 1L, 1L);
    set.flag_if(CURLOPT_PROXY_SSL_VERIFYHOST, g->proxy_insecure, 0L);
    set.flag_if(CURLOPT_SSL_VERIFYSTATUS, g->cert_status, 1L);
    set.flag_if(CURLOPT_DOH_SSL_VERIFYSTATUS, g->doh_cert_status, 1L);
    set.flag_if(CURLOPT_SSL_FALSESTART, g->false_start, 1L);
    set.number_if(CURLOPT_SSLVERSION, static_cast<long>(g->ssl_version | g->ssl_version_max),
                  CURL_SSLVERSION_DEFAULT);
    set.number_if(CURLOPT_PROXY_SSLVERSION, g->proxy_ssl_version, CURL_SSLVERSION_DEFAULT);
    long ssl_options = (g->ssl_allow_beast ? CURLSSLOPT_ALLOW_BEAST : 0) |
                       (g->ssl_no_revoke ? CURLSSLOPT_NO_REVOKE : 0) |
                       (g->ssl_revoke_best_effort ? CURLSSLOPT_REVOKE_BEST_EFFORT : 0) |
                       (g->ssl_auto_client_cert ? CURLSSLOPT_AUTO_CLIENT_CERT : 0);
    if (ssl_options)
      set.number(CURLOPT_SSL_OPTIONS, ssl_options);
    long proxy_ssl_options = (g->proxy_ssl_allow_beast ? CURLSSLOPT_ALLOW_BEAST : 0) |
                             (g->proxy_ssl_auto_client_cert ? CURLSSLOPT_AUTO_CLIENT_CERT : 0);
    if (proxy_ssl_options)
      set.number(CURLOPT_PROXY_SSL_OPTIONS, proxy_ssl_options);
  }

  set.flag_if(CURLOPT_PATH_AS_IS, g->path_as_is, 1L);
  if (ssh && !g->insecure && !set_known_hosts(settings, set))
    return set.result;
  set.flag_if(CURLOPT_FILETIME, g->no_body || g->remote_time, 1L);

  // FTP commands, cookies, time conditions and the method.
  set.number_if(CURLOPT_CRLF, g->crlf);
  set.list_if(CURLOPT_QUOTE, g->quote);
  set.list_if(CURLOPT_POSTQUOTE, g->post_quote);
  set.list_if(CURLOPT_PREQUOTE, g->pre_quote);
  if (g->cookie_strings) {
    TextBuffer cookies;
    if (join_cookies(g->cookie_strings, &cookies) != CURLE_OK) {
      // Say which limit it was rather than "Out of memory".
      if (cookies.over_limit)
        curl_msnprintf(job->error_text, CURL_ERROR_SIZE, "Cookies of --cookie longer than %zu bytes",
                       kCookieHeaderLimit - 1);
      text_free(&cookies);
      return CURLE_OUT_OF_MEMORY;
    }
    set.pointer(CURLOPT_COOKIE, text_data(&cookies));
    text_free(&cookies);
  }
  for (const curl_slist *file = g->cookie_files; file; file = file->next)
    set.pointer(CURLOPT_COOKIEFILE, file->data);
  set.text_if(CURLOPT_COOKIEJAR, g->cookie_jar);
  set.number_if(CURLOPT_COOKIESESSION, g->junk_session_cookies);
  set.number_if(CURLOPT_TIMECONDITION, g->time_condition, CURL_TIMECOND_NONE);
  set.large_if(CURLOPT_TIMEVALUE_LARGE, static_cast<curl_off_t>(g->time_value));
  set.text_if(CURLOPT_CUSTOMREQUEST, g->custom_request);
  check_custom_request(g, g->request_kind, g->custom_request);
  set.pointer_if(CURLOPT_STDERR, settings->error_stream, stderr);
  set.text_if(CURLOPT_INTERFACE, g->interface);
  set.text_if(CURLOPT_KRBLEVEL, g->krb_level);

  // Progress display.
  if (settings->progress_mode == 1 && !settings->progress_off && !settings->mute) {
    // Only a bar that is shown needs its width (an environment variable and
    // an ioctl); otherwise the record stays zero and is never read.
    init_progress_bar(&job->progress_bar, g);
    set.function(CURLOPT_XFERINFOFUNCTION, on_bar_progress);
    set.pointer(CURLOPT_XFERINFODATA, job);
  } else if (job->upload_name && !strcmp(job->upload_name, ".")) {
    set.number(CURLOPT_NOPROGRESS, 0L);
    set.function(CURLOPT_XFERINFOFUNCTION, on_upload_progress);
    set.pointer(CURLOPT_XFERINFODATA, job);
  }

  // Name resolution and more TLS.
  set.text_if(CURLOPT_DNS_SERVERS, g->dns_servers);
  set.text_if(CURLOPT_DNS_INTERFACE, g->dns_interface);
  set.text_if(CURLOPT_DNS_LOCAL_IP4, g->dns_ipv4_addr);
  set.text_if(CURLOPT_DNS_LOCAL_IP6, g->dns_ipv6_addr);
  set.list_if(CURLOPT_TELNETOPTIONS, g->telnet_options);
  set.text_if(CURLOPT_RANDOM_FILE, g->random_file);
  set.text_if(CURLOPT_EGDSOCKET, g->egd_file);
  // 0 is the built-in connection timeout, the default.
  set.number_if(CURLOPT_CONNECTTIMEOUT_MS, milliseconds(g->connect_timeout));
  set.text_if(CURLOPT_DOH_URL, g->doh_url);
  set.text_if(CURLOPT_SSL_CIPHER_LIST, g->ciphers);
  set.text_if(CURLOPT_PROXY_SSL_CIPHER_LIST, g->proxy_ciphers);
  set.text_if(CURLOPT_TLS13_CIPHERS, g->tls13_ciphers);
  set.text_if(CURLOPT_PROXY_TLS13_CIPHERS, g->proxy_tls13_ciphers);
  set.flag_if(CURLOPT_FTP_USE_EPSV, g->disable_epsv, 0L);
  set.flag_if(CURLOPT_FTP_USE_EPRT, g->disable_eprt, 0L);

  // Debug output.
  if (settings->trace_kind != TRACE_NONE) {
    set.function(CURLOPT_DEBUGFUNCTION, on_trace);
    set.pointer(CURLOPT_DEBUGDATA, g);
    set.number(CURLOPT_VERBOSE, 1L);
  }

  if (g->engine) {
    set.pointer(CURLOPT_SSLENGINE, g->engine);
    if (set.result != CURLE_OK)
      return set.result;
  }

  // FTP, limits and proxy services.
  set.number_if(CURLOPT_FTP_CREATE_MISSING_DIRS,
                g->ftp_create_dirs ? CURLFTP_CREATE_DIR_RETRY : CURLFTP_CREATE_DIR_NONE);
  if (g->max_filesize)
    set.large(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(g->max_filesize));
  set.number_if(CURLOPT_IPRESOLVE, g->ip_version, CURL_IPRESOLVE_WHATEVER);
  long use_ssl = use_ssl_value(g);
  if (use_ssl != CURLUSESSL_NONE)
    set.number(CURLOPT_USE_SSL, use_ssl);
  set.flag_if(CURLOPT_FTP_SSL_CCC, g->ftp_ssl_ccc, g->ftp_ssl_ccc_mode);
  set.flag_if(CURLOPT_SOCKS5_GSSAPI_NEC, g->socks5_gssapi_nec != 0, g->socks5_gssapi_nec);
  set.flag_if(CURLOPT_SOCKS5_AUTH, g->socks5_auth != 0, static_cast<long>(g->socks5_auth));
  set.text_if(CURLOPT_PROXY_SERVICE_NAME, g->proxy_service_name);
  set.text_if(CURLOPT_SERVICE_NAME, g->service_name);
  set.text_if(CURLOPT_FTP_ACCOUNT, g->ftp_account);
  set.number_if(CURLOPT_IGNORE_CONTENT_LENGTH, g->ignore_content_length);
  // Always passed: the default of the first changed between releases, and
  // the documentation names no default for the second's 0.
  set.number(CURLOPT_FTP_SKIP_PASV_IP, g->ftp_skip_pasv_ip);
  set.number(CURLOPT_FTP_FILEMETHOD, g->ftp_method);
  if (g->local_port || g->local_port_range) {
    set.number(CURLOPT_LOCALPORT, g->local_port);
    set.number(CURLOPT_LOCALPORTRANGE, g->local_port_range);
  }
  set.text_if(CURLOPT_FTP_ALTERNATIVE_TO_USER, g->ftp_alternative_to_user);
  set.flag_if(CURLOPT_SSL_SESSIONID_CACHE, g->no_sessionid, 0L);
  if (g->raw) {
    set.number(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    set.number(CURLOPT_HTTP_TRANSFER_DECODING, 0L);
  }
  set.number_if(CURLOPT_TCP_KEEPALIVE, g->no_keepalive ? 0L : 1L);
  if (!g->no_keepalive && g->keepalive_time) {
    set.number(CURLOPT_TCP_KEEPIDLE, g->keepalive_time);
    set.number(CURLOPT_TCP_KEEPINTVL, g->keepalive_time);
  }
  set.number(CURLOPT_TFTP_BLKSIZE, g->tftp_blksize);

  // Mail and protocol restrictions.
  set.text_if(CURLOPT_MAIL_FROM, g->mail_from);
  set.list_if(CURLOPT_MAIL_RCPT, g->mail_recipients);
  set.number_if(CURLOPT_MAIL_RCPT_ALLLOWFAILS, g->mail_rcpt_allowfails);
  set.flag_if(CURLOPT_FTP_USE_PRET, g->ftp_pret, 1L);
  set.flag_if(CURLOPT_NEW_FILE_PERMS, g->create_file_mode != 0, g->create_file_mode);
  set.flag_if(CURLOPT_PROTOCOLS, g->allowed_protocols_given,
              static_cast<long>(g->allowed_protocols));
  set.flag_if(CURLOPT_REDIR_PROTOCOLS, g->redirect_protocols_given,
              static_cast<long>(g->redirect_protocols));

  // Headers of the response.
  job->use_header_name =
      g->remote_header_name && g->walk_spec && (g->walk_spec->flags & URL_USE_REMOTE_NAME);
  job->settings = settings;
  set.function(CURLOPT_HEADERFUNCTION, on_header_line);
  set.pointer(CURLOPT_HEADERDATA, job);

  // Connection targets, TLS authentication and the rest.
  set.list_if(CURLOPT_RESOLVE, g->resolve);
  set.list_if(CURLOPT_CONNECT_TO, g->connect_to);
  if (has_feature(CURL_VERSION_TLSAUTH_SRP)) {
    set.text_if(CURLOPT_TLSAUTH_USERNAME, g->tls_username);
    set.text_if(CURLOPT_TLSAUTH_PASSWORD, g->tls_password);
    set.text_if(CURLOPT_TLSAUTH_TYPE, g->tls_auth_type);
    set.text_if(CURLOPT_PROXY_TLSAUTH_USERNAME, g->proxy_tls_username);
    set.text_if(CURLOPT_PROXY_TLSAUTH_PASSWORD, g->proxy_tls_password);
    set.text_if(CURLOPT_PROXY_TLSAUTH_TYPE, g->proxy_tls_auth_type);
  }
  set.flag_if(CURLOPT_GSSAPI_DELEGATION, g->gssapi_delegation != 0, g->gssapi_delegation);
  set.text_if(CURLOPT_MAIL_AUTH, g->mail_auth);
  set.text_if(CURLOPT_SASL_AUTHZID, g->sasl_authzid);
  set.flag_if(CURLOPT_SASL_IR, g->sasl_ir, 1L);
  set.flag_if(CURLOPT_SSL_ENABLE_NPN, g->no_npn, 0L);
  set.flag_if(CURLOPT_SSL_ENABLE_ALPN, g->no_alpn, 0L);
  if (g->unix_socket_path)
    set.pointer(g->abstract_unix_socket ? CURLOPT_ABSTRACT_UNIX_SOCKET : CURLOPT_UNIX_SOCKET_PATH,
                g->unix_socket_path);
  set.text_if(CURLOPT_DEFAULT_PROTOCOL, g->default_protocol);
  if (g->expect100_timeout > 0)
    set.number(CURLOPT_EXPECT_100_TIMEOUT_MS, milliseconds(g->expect100_timeout));
  set.flag_if(CURLOPT_TFTP_NO_OPTIONS, g->tftp_no_options, 1L);
  set.flag_if(CURLOPT_HAPPY_EYEBALLS_TIMEOUT_MS, g->happy_eyeballs_timeout_ms != 200,
              g->happy_eyeballs_timeout_ms);
  set.flag_if(CURLOPT_HAPROXYPROTOCOL, g->haproxy_protocol, 1L);
  set.flag_if(CURLOPT_DISALLOW_USERNAME_IN_URL, g->disallow_username_in_url, 1L);
  set.text_if(CURLOPT_ALTSVC, g->alt_svc_file);
  set.text_if(CURLOPT_HSTS, g->hsts_file);
  return set.result;
}
