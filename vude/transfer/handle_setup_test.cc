// The option sequence of configure_handle, recorded by a stand-in for
// curl_easy_setopt that this test program links instead of libcurl's.
#include "transfer/handle_setup.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builders/form_parser.h"
#include "foundation/easy_handle.h"
#include "foundation/library_info.h"
#include "foundation/records.h"
#include "output/header_callback.h"
#include "output/output_sink.h"
#include "output/progress_bar.h"
#include "output/trace.h"
#include "output/upload.h"
#include "transfer/transfer_list.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// One recorded call. Which of number, large and pointer holds the value depends on the numeric
// range of the option; the others stay zero or null, so reading the wrong member gives 0 rather
// than an error.
struct SetoptCall {
  CURLoption option;
  long number;
  curl_off_t large;
  const void *pointer;
  std::string text;  // copy of the value for options whose text is released after the call
};

// The calls in the order they were made, failed ones included. The order is part of what the tests
// check, so nothing here sorts or merges repeated options.
std::vector<SetoptCall> calls;
std::map<int, CURLcode> forced_results;

// Gives the first recorded call of the option, or null when it was never made. The pointer leads
// into `calls`, so it must not be used after the next configure(), which clears that vector.
const SetoptCall *find_call(CURLoption option) {
  for (const SetoptCall &call : calls)
    if (call.option == option)
      return &call;
  return nullptr;
}

// Adds one for each match, so that a test can tell a repeated call from a single one; find_call
// would hide the second.
int count_calls(CURLoption option) {
  int count = 0;
  for (const SetoptCall &call : calls)
    count += call.option == option;
  return count;
}

}  // namespace

// Takes the place of the library function at link time, which is why it needs C linkage and the
// same variadic shape. It records the value and applies nothing to the handle, so the handle keeps
// its defaults whatever the tests pass.
extern "C" CURLcode curl_easy_setopt(EasyHandle *, CURLoption option, ...) {
  va_list args;
  va_start(args, option);
  SetoptCall call{option, 0, 0, nullptr, {}};
  // libcurl encodes the argument type in the option number: long from 0, object pointers from
  // 10000, functions from 20000, curl_off_t from 30000 and blobs from 40000. va_arg must read
  // exactly the type that was passed, so the ranges are tested in rising order.
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    call.number = va_arg(args, long);
  } else if (option < CURLOPTTYPE_OFF_T) {
    // This branch spans 10000 to 29999, so callbacks are stored as plain data pointers too. The
    // tests cast their functions to void * to compare them.
    call.pointer = va_arg(args, const void *);
    // The tests look at these texts after configure_handle has returned, when the recorded pointer
    // may no longer be valid. Another option whose text is released early has to be added here
    // before a test may read its text.
    bool released_text = option == CURLOPT_COOKIE || option == CURLOPT_SSH_KNOWNHOSTS ||
                         option == CURLOPT_ACCEPT_ENCODING || option == CURLOPT_SSLCERTTYPE;
    // A null value must not reach std::string. It leaves the text empty, just as an empty value
    // would, so only `pointer` tells the two apart.
    if (released_text && call.pointer)
      call.text = static_cast<const char *>(call.pointer);
  } else if (option < CURLOPTTYPE_BLOB) {
    call.large = va_arg(args, curl_off_t);
  } else {
    call.pointer = va_arg(args, const void *);
  }
  va_end(args);
  // Recorded before the forced result is looked up, so a call that fails is still the last entry.
  // Checkpoints depends on this to see where the setup stopped.
  calls.push_back(call);
  auto forced = forced_results.find(option);
  return forced == forced_results.end() ? CURLE_OK : forced->second;
}

namespace {

// Gives each test one job in one default group, with library features and protocols fixed so that
// the results do not depend on the installed libcurl. Tests change group_, job_ or settings_, run
// configure(), and then examine `calls` and messages().
class HandleSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first: the lines below copy what library_info points to and save
    // builtin_protocols for TearDown.
    ASSERT_EQ(fetch_library_info(), 0);
    saved_info_ = library_info;
    saved_protocols_ = builtin_protocols;
    // A private copy, to which the global pointer is then turned. Tests can switch feature bits in
    // info_ without writing to the structure library_info pointed to before.
    info_ = *library_info;
    // Only TLS and HTTP/2 are on. SRP is left out, so a test that wants the TLSAUTH options must
    // add its bit first.
    info_.features = CURL_VERSION_SSL | CURL_VERSION_HTTP2;
    library_info = &info_;
    builtin_protocols = CURLPROTO_HTTP | CURLPROTO_HTTPS | CURLPROTO_FTP | CURLPROTO_SFTP;
    calls.clear();
    forced_results.clear();
    // Fixes the home directory, which makes the expected known hosts path
    // /home/tester/.ssh/known_hosts on every machine.
    setenv("VUDE_HOME", "/home/tester", 1);

    memset(&settings_, 0, sizeof settings_);
    settings_.show_errors = -1;
    // Warnings go to a memory stream. The buffer and size it reports are brought up to date only
    // by a flush or a close.
    settings_.error_stream = open_memstream(&messages_, &messages_size_);
    settings_.parallel_max = 50;
    init_group(&group_);
    group_.settings = &settings_;
    // Zeroing comes before the members are filled in. It leaves mime and upload_name null, so
    // TearDown can release them even when a test never sets them.
    memset(&job_, 0, sizeof job_);
    job_.easy = curl_easy_init();
    job_.url = strdup("http://example.invalid/file");
    job_.group = &group_;
    share_ = curl_share_init();
  }

  void TearDown() override {
    // The share can go before the handle because the recording setopt never attached it; libcurl
    // refuses to clean up a share that is still in use.
    curl_share_cleanup(share_);
    curl_easy_cleanup(job_.easy);
    curl_mime_free(job_.mime);
    free(job_.url);
    free(job_.upload_name);
    // Closing comes before free: fclose still writes to the stream's buffer and may move it, and
    // only afterwards does the buffer belong to the caller.
    fclose(settings_.error_stream);
    free(messages_);
    // Puts the globals back, since library_info would otherwise point into a destroyed fixture
    // when the next test starts.
    library_info = saved_info_;
    builtin_protocols = saved_protocols_;
    unsetenv("VUDE_HOME");
    // The group's strings are plain heap copies made by the cases.
    free_group_texts();
  }

  // Runs the setup on the same job and group after dropping the earlier record, so each run is
  // judged alone. The job is not reset between runs: what one run stores in job_ is still there
  // for the next.
  CURLcode configure(bool capath_from_env = false) {
    calls.clear();
    return configure_handle(&settings_, &group_, &job_, share_, capath_from_env);
  }

  // Returns all text written since SetUp, not just that of the last run. A test with several runs
  // has to remember the earlier length and cut it off.
  std::string messages() {
    fflush(settings_.error_stream);
    return std::string(messages_, messages_size_);
  }

  // Reduces the record to the bare option sequence, which can be compared with an expected list in
  // one step.
  std::vector<CURLoption> options() {
    std::vector<CURLoption> list;
    for (const SetoptCall &call : calls)
      list.push_back(call.option);
    return list;
  }

  // Replaces a group string with a heap copy and notes the field for release. Its old value is
  // freed, so the field must hold null or a heap string, never a literal.
  char *own(char **field, const char *text) {
    free(*field);
    *field = strdup(text);
    owned_.push_back(field);
    return *field;
  }

  // Frees what the noted fields hold now. Each field is set to null after its free, so one that
  // was noted twice is released only once. The cookie lists are freed here as well, so tests must
  // not free them without replacing or clearing the pointer.
  void free_group_texts() {
    for (char **field : owned_) {
      free(*field);
      *field = nullptr;
    }
    owned_.clear();
    curl_slist_free_all(group_.cookie_strings);
    curl_slist_free_all(group_.cookie_files);
    group_.cookie_strings = group_.cookie_files = nullptr;
  }

  RunSettings settings_;
  OptionGroup group_;
  TransferJob job_;
  CURLSH *share_ = nullptr;
  char *messages_ = nullptr;
  size_t messages_size_ = 0;
  curl_version_info_data info_;
  curl_version_info_data *saved_info_ = nullptr;
  unsigned int saved_protocols_ = 0;
  // Addresses of fields, not of strings: if the setup puts another string into a noted field, the
  // new one is what gets freed.
  std::vector<char **> owned_;
};

// The handle is new or reset, so a default group passes only what differs
// from libcurl's defaults, and the options whose default is not certain.
TEST_F(HandleSetup, DefaultGroupSetsOnlyWhatDiffersFromANewHandle) {
  ASSERT_EQ(configure(), CURLE_OK);
  // Compared as a whole, so an extra, missing or moved call fails the test. A new unconditional
  // call in configure_handle must be entered here at its exact place.
  std::vector<CURLoption> expected = {
      CURLOPT_SHARE, CURLOPT_WRITEDATA, CURLOPT_WRITEFUNCTION, CURLOPT_READDATA,
      CURLOPT_READFUNCTION, CURLOPT_SEEKDATA, CURLOPT_SEEKFUNCTION, CURLOPT_BUFFERSIZE,
      CURLOPT_URL, CURLOPT_NOPROGRESS, CURLOPT_ERRORBUFFER, CURLOPT_MAXREDIRS,
      CURLOPT_HTTP_VERSION, CURLOPT_HTTP09_ALLOWED, CURLOPT_SSH_PRIVATE_KEYFILE,
      CURLOPT_SSH_PUBLIC_KEYFILE, CURLOPT_SSLCERTTYPE, CURLOPT_PROXY_SSLCERTTYPE,
      CURLOPT_SSLKEYTYPE, CURLOPT_PROXY_SSLKEYTYPE, CURLOPT_SSH_KNOWNHOSTS, CURLOPT_STDERR,
      CURLOPT_FTP_SKIP_PASV_IP, CURLOPT_FTP_FILEMETHOD, CURLOPT_TCP_KEEPALIVE,
      CURLOPT_HEADERFUNCTION, CURLOPT_HEADERDATA,
  };
  EXPECT_EQ(options(), expected);

  // Callbacks and their user data.
  EXPECT_EQ(find_call(CURLOPT_SHARE)->pointer, share_);
  EXPECT_EQ(find_call(CURLOPT_WRITEFUNCTION)->pointer, reinterpret_cast<void *>(on_body_data));
  EXPECT_EQ(find_call(CURLOPT_WRITEDATA)->pointer, &job_);
  EXPECT_EQ(find_call(CURLOPT_READFUNCTION)->pointer, reinterpret_cast<void *>(on_upload_read));
  // Reading and seeking share the job's upload state, while the body and header callbacks get the
  // whole job.
  EXPECT_EQ(find_call(CURLOPT_READDATA)->pointer, &job_.upload);
  EXPECT_EQ(find_call(CURLOPT_SEEKFUNCTION)->pointer, reinterpret_cast<void *>(on_upload_seek));
  EXPECT_EQ(find_call(CURLOPT_SEEKDATA)->pointer, &job_.upload);
  EXPECT_EQ(find_call(CURLOPT_HEADERFUNCTION)->pointer,
            reinterpret_cast<void *>(on_header_line));
  EXPECT_EQ(find_call(CURLOPT_HEADERDATA)->pointer, &job_);
  EXPECT_EQ(find_call(CURLOPT_ERRORBUFFER)->pointer, job_.error_text);
  // Not a setopt call: the setup also stores the settings in the job, whose member was null after
  // the zeroing in SetUp.
  EXPECT_EQ(job_.settings, &settings_);

  // Values of a fresh group.
  EXPECT_EQ(find_call(CURLOPT_BUFFERSIZE)->number, 102400);
  // libcurl starts with progress reporting off (1), so 0 has to be passed to get the meter.
  EXPECT_EQ(find_call(CURLOPT_NOPROGRESS)->number, 0);
  // The fixture announces HTTP/2 and the group chose no version, so the fallback to HTTP/2 over
  // TLS applies.
  EXPECT_EQ(find_call(CURLOPT_HTTP_VERSION)->number, CURL_HTTP_VERSION_2TLS);
  EXPECT_EQ(find_call(CURLOPT_MAXREDIRS)->number, 50);
  EXPECT_EQ(find_call(CURLOPT_TCP_KEEPALIVE)->number, 1);
  EXPECT_EQ(find_call(CURLOPT_FTP_SKIP_PASV_IP)->number, 1);
  EXPECT_EQ(find_call(CURLOPT_SSH_KNOWNHOSTS)->text, "/home/tester/.ssh/known_hosts");
  EXPECT_EQ(find_call(CURLOPT_STDERR)->pointer, settings_.error_stream);
  EXPECT_EQ(messages(), "");

  // No share, the standard error stream and a meter turned off are what a
  // new handle has.
  FILE *messages_stream = settings_.error_stream;
  settings_.error_stream = stderr;
  settings_.progress_off = true;
  // configure() always passes share_, so this run calls the function directly and has to drop the
  // old record itself.
  calls.clear();
  ASSERT_EQ(configure_handle(&settings_, &group_, &job_, nullptr), CURLE_OK);
  // TearDown closes whatever stream is in the settings, so the memory stream must be back there
  // before the test ends; otherwise stderr would be closed.
  settings_.error_stream = messages_stream;
  for (CURLoption option : {CURLOPT_SHARE, CURLOPT_STDERR, CURLOPT_NOPROGRESS})
    EXPECT_EQ(count_calls(option), 0) << option;
}

// Turns on nearly every setting at once and compares the complete sequence. Where settings exclude
// each other, one is picked: a plain POST body means there is no MIMEPOST, and `insecure` means
// there is no known hosts call.
TEST_F(HandleSetup, EverySettingOnKeepsTheSequenceOrder) {
  // The six TLSAUTH options in the expected list depend on this bit, which the fixture leaves off.
  info_.features |= CURL_VERSION_TLSAUTH_SRP;
  char **texts[] = {
      &group_.oauth_bearer, &group_.proxy, &group_.proxy_user_password, &group_.preproxy,
      &group_.no_proxy, &group_.request_target, &group_.netrc_file, &group_.login_options,
      &group_.user_password, &group_.range, &group_.referer, &group_.user_agent,
      &group_.ftp_port, &group_.key_password, &group_.proxy_key_password, &group_.key,
      &group_.ssh_pubkey, &group_.ssh_host_md5, &group_.cacert, &group_.proxy_cacert,
      &group_.capath, &group_.proxy_capath, &group_.crlfile, &group_.proxy_crlfile,
      &group_.pinned_pubkey, &group_.proxy_pinned_pubkey, &group_.curves, &group_.cert,
      &group_.proxy_cert,
      &group_.cert_type, &group_.proxy_cert_type, &group_.proxy_key, &group_.key_type,
      &group_.proxy_key_type, &group_.aws_sigv4, &group_.cookie_jar, &group_.custom_request,
      &group_.interface, &group_.krb_level, &group_.dns_servers, &group_.dns_interface,
      &group_.dns_ipv4_addr, &group_.dns_ipv6_addr, &group_.random_file, &group_.egd_file,
      &group_.doh_url, &group_.ciphers, &group_.proxy_ciphers, &group_.tls13_ciphers,
      &group_.proxy_tls13_ciphers, &group_.engine, &group_.proxy_service_name,
      &group_.service_name, &group_.ftp_account, &group_.ftp_alternative_to_user,
      &group_.mail_from, &group_.tls_username, &group_.tls_password, &group_.tls_auth_type,
      &group_.proxy_tls_username, &group_.proxy_tls_password, &group_.proxy_tls_auth_type,
      &group_.mail_auth, &group_.sasl_authzid, &group_.unix_socket_path,
      &group_.default_protocol, &group_.alt_svc_file, &group_.hsts_file,
  };
  // Each field gets its own copy through own(), so none shares memory and TearDown frees them one
  // by one.
  for (char **field : texts)
    own(field, "x");
  own(&group_.post_data, "a=b");
  // The length of "a=b". The size is kept beside the text and has to be set along with it.
  group_.post_data_size = 3;
  group_.request_kind = REQUEST_POST;
  // One list serves nine fields. It must therefore be freed exactly once, and all nine pointers
  // cleared afterwards, as the end of this test does.
  curl_slist *list = curl_slist_append(nullptr, "item");
  group_.headers = group_.proxy_headers = group_.quote = group_.post_quote = group_.pre_quote =
      group_.mail_recipients = group_.resolve = group_.connect_to = group_.telnet_options = list;
  // The cookie lists are separate from the shared one because free_group_texts releases them
  // itself; sharing would free the same list twice.
  group_.cookie_strings = curl_slist_append(nullptr, "a=1");
  group_.cookie_files = curl_slist_append(nullptr, "jar.txt");
  // Here false is the value that differs: current libcurl has TCP_NODELAY on by default, so only
  // switching it off leads to a call.
  group_.tcp_nodelay = false;
  group_.tcp_fastopen = group_.no_body = group_.proxytunnel = group_.ssh_compression = true;
  group_.insecure = group_.doh_insecure = group_.proxy_insecure = group_.cert_status = true;
  group_.doh_cert_status = group_.false_start = group_.ssl_allow_beast = true;
  group_.proxy_ssl_allow_beast = group_.path_as_is = group_.compressed = true;
  group_.tr_encoding = group_.disable_epsv = group_.disable_eprt = group_.ftp_ssl = true;
  group_.ftp_ssl_ccc = group_.no_sessionid = group_.raw = group_.ftp_pret = true;
  group_.allowed_protocols_given = group_.redirect_protocols_given = group_.sasl_ir = true;
  group_.no_npn = group_.no_alpn = group_.haproxy_protocol = true;
  group_.disallow_username_in_url = group_.tftp_no_options = true;
  group_.proxy_basic = true;
  group_.auth_methods = CURLAUTH_BASIC;
  group_.socks5_gssapi_nec = 1;
  group_.socks5_auth = CURLAUTH_BASIC;
  group_.local_port = 4000;
  group_.local_port_range = 1;
  group_.keepalive_time = 30;
  group_.create_file_mode = 0600;
  group_.gssapi_delegation = 1;
  group_.expect100_timeout = 1.5;
  group_.happy_eyeballs_timeout_ms = 300;
  group_.max_filesize = 1000;
  group_.tftp_blksize = 512;
  group_.suppress_connect_headers = group_.fail = group_.list_only = group_.ftp_append = true;
  group_.use_ascii = group_.follow_location = group_.location_trusted = true;
  group_.auto_referer = group_.post301 = group_.crlf = group_.junk_session_cookies = true;
  group_.ftp_create_dirs = group_.ignore_content_length = group_.mail_rcpt_allowfails = true;
  group_.resume = true;
  group_.resume_offset = 10;
  group_.max_time = group_.connect_timeout = 5;
  group_.speed_limit = 1;
  group_.speed_time = 30;
  // Above 102400, so these limits do not reduce the buffer size.
  group_.send_rate_limit = group_.receive_rate_limit = 200000;
  group_.ssl_version = group_.proxy_ssl_version = CURL_SSLVERSION_TLSv1_2;
  group_.time_condition = CURL_TIMECOND_IFMODSINCE;
  group_.time_value = 1000;
  group_.ip_version = 1;
  job_.upload_name = strdup("up.txt");
  settings_.progress_mode = 1;
  settings_.trace_kind = TRACE_PLAIN;

  ASSERT_EQ(configure(), CURLE_OK);
  // The exact order for a fully loaded group. A call added to configure_handle needs an entry
  // here, at the position where it is made, and a setting above that triggers it.
  std::vector<CURLoption> expected = {
      CURLOPT_SHARE, CURLOPT_TCP_NODELAY, CURLOPT_TCP_FASTOPEN, CURLOPT_WRITEDATA,
      CURLOPT_WRITEFUNCTION, CURLOPT_READDATA, CURLOPT_READFUNCTION, CURLOPT_SEEKDATA,
      CURLOPT_SEEKFUNCTION, CURLOPT_BUFFERSIZE, CURLOPT_URL, CURLOPT_NOPROGRESS, CURLOPT_NOBODY,
      CURLOPT_XOAUTH2_BEARER, CURLOPT_PROXY, CURLOPT_PROXYTYPE, CURLOPT_PROXYUSERPWD,
      CURLOPT_HTTPPROXYTUNNEL, CURLOPT_PRE_PROXY, CURLOPT_PROXYAUTH, CURLOPT_NOPROXY,
      CURLOPT_SUPPRESS_CONNECT_HEADERS, CURLOPT_FAILONERROR, CURLOPT_REQUEST_TARGET,
      CURLOPT_UPLOAD, CURLOPT_DIRLISTONLY, CURLOPT_APPEND, CURLOPT_NETRC, CURLOPT_NETRC_FILE,
      CURLOPT_TRANSFERTEXT, CURLOPT_LOGIN_OPTIONS, CURLOPT_USERPWD, CURLOPT_RANGE,
      CURLOPT_ERRORBUFFER, CURLOPT_TIMEOUT_MS, CURLOPT_POSTFIELDS, CURLOPT_POSTFIELDSIZE_LARGE,
      CURLOPT_HTTPAUTH, CURLOPT_HTTPHEADER, CURLOPT_REFERER, CURLOPT_USERAGENT,
      CURLOPT_FOLLOWLOCATION, CURLOPT_UNRESTRICTED_AUTH, CURLOPT_AUTOREFERER,
      CURLOPT_PROXYHEADER, CURLOPT_HEADEROPT, CURLOPT_MAXREDIRS, CURLOPT_HTTP_VERSION,
      CURLOPT_POSTREDIR, CURLOPT_ACCEPT_ENCODING, CURLOPT_TRANSFER_ENCODING,
      CURLOPT_HTTP09_ALLOWED, CURLOPT_FTPPORT, CURLOPT_LOW_SPEED_LIMIT, CURLOPT_LOW_SPEED_TIME,
      CURLOPT_MAX_SEND_SPEED_LARGE, CURLOPT_MAX_RECV_SPEED_LARGE, CURLOPT_RESUME_FROM_LARGE,
      CURLOPT_KEYPASSWD, CURLOPT_PROXY_KEYPASSWD, CURLOPT_SSH_PRIVATE_KEYFILE,
      CURLOPT_SSH_PUBLIC_KEYFILE, CURLOPT_SSH_HOST_PUBLIC_KEY_MD5, CURLOPT_SSH_COMPRESSION,
      CURLOPT_CAINFO, CURLOPT_PROXY_CAINFO, CURLOPT_CAPATH, CURLOPT_PROXY_CAPATH,
      CURLOPT_CRLFILE, CURLOPT_PROXY_CRLFILE, CURLOPT_PINNEDPUBLICKEY,
      CURLOPT_PROXY_PINNEDPUBLICKEY, CURLOPT_SSL_EC_CURVES,
      CURLOPT_SSLCERT, CURLOPT_PROXY_SSLCERT, CURLOPT_SSLCERTTYPE, CURLOPT_PROXY_SSLCERTTYPE,
      CURLOPT_SSLKEY, CURLOPT_PROXY_SSLKEY, CURLOPT_SSLKEYTYPE, CURLOPT_PROXY_SSLKEYTYPE,
      CURLOPT_AWS_SIGV4, CURLOPT_SSL_VERIFYPEER, CURLOPT_SSL_VERIFYHOST,
      CURLOPT_DOH_SSL_VERIFYPEER, CURLOPT_DOH_SSL_VERIFYHOST, CURLOPT_PROXY_SSL_VERIFYPEER,
      CURLOPT_PROXY_SSL_VERIFYHOST, CURLOPT_SSL_VERIFYSTATUS, CURLOPT_DOH_SSL_VERIFYSTATUS,
      CURLOPT_SSL_FALSESTART, CURLOPT_SSLVERSION, CURLOPT_PROXY_SSLVERSION,
      CURLOPT_SSL_OPTIONS, CURLOPT_PROXY_SSL_OPTIONS, CURLOPT_PATH_AS_IS, CURLOPT_FILETIME,
      CURLOPT_CRLF, CURLOPT_QUOTE, CURLOPT_POSTQUOTE, CURLOPT_PREQUOTE, CURLOPT_COOKIE,
      CURLOPT_COOKIEFILE, CURLOPT_COOKIEJAR, CURLOPT_COOKIESESSION, CURLOPT_TIMECONDITION,
      CURLOPT_TIMEVALUE_LARGE, CURLOPT_CUSTOMREQUEST, CURLOPT_STDERR, CURLOPT_INTERFACE,
      CURLOPT_KRBLEVEL, CURLOPT_XFERINFOFUNCTION, CURLOPT_XFERINFODATA, CURLOPT_DNS_SERVERS,
      CURLOPT_DNS_INTERFACE, CURLOPT_DNS_LOCAL_IP4, CURLOPT_DNS_LOCAL_IP6, CURLOPT_RANDOM_FILE,
      CURLOPT_EGDSOCKET, CURLOPT_CONNECTTIMEOUT_MS, CURLOPT_DOH_URL, CURLOPT_SSL_CIPHER_LIST,
      CURLOPT_PROXY_SSL_CIPHER_LIST, CURLOPT_TLS13_CIPHERS, CURLOPT_PROXY_TLS13_CIPHERS,
      CURLOPT_FTP_USE_EPSV, CURLOPT_FTP_USE_EPRT, CURLOPT_DEBUGFUNCTION, CURLOPT_DEBUGDATA,
      CURLOPT_VERBOSE, CURLOPT_SSLENGINE, CURLOPT_FTP_CREATE_MISSING_DIRS,
      CURLOPT_MAXFILESIZE_LARGE, CURLOPT_IPRESOLVE, CURLOPT_USE_SSL, CURLOPT_FTP_SSL_CCC,
      CURLOPT_SOCKS5_GSSAPI_NEC, CURLOPT_SOCKS5_AUTH, CURLOPT_PROXY_SERVICE_NAME,
      CURLOPT_SERVICE_NAME, CURLOPT_FTP_ACCOUNT, CURLOPT_IGNORE_CONTENT_LENGTH,
      CURLOPT_FTP_SKIP_PASV_IP, CURLOPT_FTP_FILEMETHOD, CURLOPT_LOCALPORT,
      CURLOPT_LOCALPORTRANGE, CURLOPT_FTP_ALTERNATIVE_TO_USER, CURLOPT_SSL_SESSIONID_CACHE,
      CURLOPT_HTTP_CONTENT_DECODING, CURLOPT_HTTP_TRANSFER_DECODING, CURLOPT_TCP_KEEPALIVE,
      CURLOPT_TCP_KEEPIDLE, CURLOPT_TCP_KEEPINTVL, CURLOPT_MAIL_FROM, CURLOPT_MAIL_RCPT,
      CURLOPT_MAIL_RCPT_ALLLOWFAILS, CURLOPT_FTP_USE_PRET, CURLOPT_NEW_FILE_PERMS,
      CURLOPT_PROTOCOLS, CURLOPT_REDIR_PROTOCOLS, CURLOPT_HEADERFUNCTION, CURLOPT_HEADERDATA,
      CURLOPT_RESOLVE, CURLOPT_CONNECT_TO, CURLOPT_TLSAUTH_USERNAME, CURLOPT_TLSAUTH_PASSWORD,
      CURLOPT_TLSAUTH_TYPE, CURLOPT_PROXY_TLSAUTH_USERNAME, CURLOPT_PROXY_TLSAUTH_PASSWORD,
      CURLOPT_PROXY_TLSAUTH_TYPE, CURLOPT_GSSAPI_DELEGATION, CURLOPT_MAIL_AUTH,
      CURLOPT_SASL_AUTHZID, CURLOPT_SASL_IR, CURLOPT_SSL_ENABLE_NPN, CURLOPT_SSL_ENABLE_ALPN,
      CURLOPT_UNIX_SOCKET_PATH, CURLOPT_DEFAULT_PROTOCOL, CURLOPT_EXPECT_100_TIMEOUT_MS,
      CURLOPT_HAPPY_EYEBALLS_TIMEOUT_MS, CURLOPT_HAPROXYPROTOCOL,
      CURLOPT_DISALLOW_USERNAME_IN_URL, CURLOPT_ALTSVC, CURLOPT_HSTS,
  };
  EXPECT_EQ(options(), expected);
  // Options of left-out protocols never reach libcurl.
  for (CURLoption skipped : {CURLOPT_TFTP_BLKSIZE, CURLOPT_TFTP_NO_OPTIONS,
                             CURLOPT_TELNETOPTIONS, CURLOPT_INTERLEAVEDATA})
    EXPECT_EQ(count_calls(skipped), 0);
  EXPECT_EQ(find_call(CURLOPT_XFERINFOFUNCTION)->pointer,
            reinterpret_cast<void *>(on_bar_progress));
  EXPECT_EQ(find_call(CURLOPT_DEBUGFUNCTION)->pointer, reinterpret_cast<void *>(on_trace));
  // The trace callback gets the group, unlike the body and header callbacks, which get the job.
  EXPECT_EQ(find_call(CURLOPT_DEBUGDATA)->pointer, &group_);
  EXPECT_EQ(find_call(CURLOPT_ACCEPT_ENCODING)->text, "");
  // The option is given in seconds and passed in milliseconds: 1.5 * 1000 = 1500.
  EXPECT_EQ(find_call(CURLOPT_EXPECT_100_TIMEOUT_MS)->number, 1500);
  // The single keepalive time of 30 is used both as the idle time and as the interval between
  // probes.
  EXPECT_EQ(find_call(CURLOPT_TCP_KEEPIDLE)->number, 30);
  EXPECT_EQ(find_call(CURLOPT_TCP_KEEPINTVL)->number, 30);
  EXPECT_EQ(find_call(CURLOPT_USE_SSL)->number, CURLUSESSL_TRY);
  EXPECT_EQ(find_call(CURLOPT_SSL_VERIFYHOST)->number, 0);
  EXPECT_EQ(find_call(CURLOPT_SSL_VERIFYPEER)->number, 0);
  EXPECT_EQ(count_calls(CURLOPT_SSH_KNOWNHOSTS), 0);  // --insecure drops the known hosts
  // The shared list is freed once; clearing the nine fields then keeps dangling pointers out of
  // the group. The strings set through own() are left to TearDown.
  curl_slist_free_all(list);
  group_.headers = group_.proxy_headers = group_.quote = group_.post_quote = group_.pre_quote =
      group_.mail_recipients = group_.resolve = group_.connect_to = group_.telnet_options =
          nullptr;
}

// One table row per derived value: prepare changes a default group, and the value passed for a
// single option is checked. It covers conversions, precedence between settings, and calls left out
// because the default already fits.
TEST_F(HandleSetup, ComputedValues) {
  // On the first two rows, a receive limit below the usual 102400 becomes the buffer size, so 1000
  // gives 1000, while a limit of exactly 102400 leaves it as it is.
  struct Case {
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work only
    // on the group they are given.
    void (*prepare)(OptionGroup *g);
    CURLoption option;
    // Times are cut to whole milliseconds: 2.5 gives 2500 and 0.25 gives 250, but 0.0009 is 0.9
    // ms, becomes 0 and leads to no call. As -1 is the marker, a row cannot expect a real -1;
    // UnlimitedRedirectsArePassed checks that value.
    long expected;  // -1: the call is not made
  } cases[] = {
      {"small rate limit sizes the buffer", [](OptionGroup *g) { g->receive_rate_limit = 1000; },
       CURLOPT_BUFFERSIZE, 1000},
      {"large rate limit keeps the buffer",
       [](OptionGroup *g) { g->receive_rate_limit = 102400; }, CURLOPT_BUFFERSIZE, 102400},
      {"max time in ms", [](OptionGroup *g) { g->max_time = 2.5; }, CURLOPT_TIMEOUT_MS, 2500},
      {"tiny max time truncates to none", [](OptionGroup *g) { g->max_time = 0.0009; },
       CURLOPT_TIMEOUT_MS, -1},
      {"connect timeout in ms", [](OptionGroup *g) { g->connect_timeout = 0.25; },
       CURLOPT_CONNECTTIMEOUT_MS, 250},
      {"optional netrc wins",
       [](OptionGroup *g) {
         // Both are set, and the weaker demand wins: a missing netrc file is then acceptable.
         g->netrc_optional = true;
         g->netrc = true;
       },
       CURLOPT_NETRC, CURL_NETRC_OPTIONAL},
      {"netrc required", [](OptionGroup *g) { g->netrc = true; }, CURLOPT_NETRC,
       CURL_NETRC_REQUIRED},
      {"ntlm wins over digest",
       [](OptionGroup *g) {
         // Methods are not combined; exactly one is passed. With both set, the expected value is
         // the NTLM bit alone.
         g->proxy_ntlm = true;
         g->proxy_digest = true;
       },
       CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NTLM)},
      {"anyauth wins over all",
       [](OptionGroup *g) {
         g->proxy_anyauth = true;
         g->proxy_negotiate = true;
         g->proxy_basic = true;
       },
       CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY)},
      {"no proxy auth without options", [](OptionGroup *) {}, CURLOPT_PROXYAUTH, -1},
      {"chosen http version", [](OptionGroup *g) { g->http_version = CURL_HTTP_VERSION_1_1; },
       CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1},
      {"happy eyeballs default makes no call", [](OptionGroup *) {},
       CURLOPT_HAPPY_EYEBALLS_TIMEOUT_MS, -1},
      {"happy eyeballs 201",
       [](OptionGroup *g) { g->happy_eyeballs_timeout_ms = 201; },
       CURLOPT_HAPPY_EYEBALLS_TIMEOUT_MS, 201},
      {"keepalive time ignored without keepalive",
       [](OptionGroup *g) {
         // The idle time matters only while keepalive is on, so no_keepalive suppresses it even
         // though a time was given.
         g->keepalive_time = 30;
         g->no_keepalive = true;
       },
       CURLOPT_TCP_KEEPIDLE, -1},
      {"no keepalive is the default", [](OptionGroup *g) { g->no_keepalive = true; },
       CURLOPT_TCP_KEEPALIVE, -1},
      {"no redirects", [](OptionGroup *g) { g->max_redirs = 0; }, CURLOPT_MAXREDIRS, 0},
      {"peer checked by default", [](OptionGroup *) {}, CURLOPT_SSL_VERIFYPEER, -1},
      {"insecure", [](OptionGroup *g) { g->insecure = true; }, CURLOPT_SSL_VERIFYPEER, 0},
      {"proxy insecure", [](OptionGroup *g) { g->proxy_insecure = true; },
       CURLOPT_PROXY_SSL_VERIFYPEER, 0},
      {"netrc ignored by default", [](OptionGroup *) {}, CURLOPT_NETRC, -1},
      {"post redirect bits",
       [](OptionGroup *g) {
         // The bits are 1 for 301, 2 for 302 and 4 for 303, so 301 and 303 together give 1 + 4 =
         // 5.
         g->post301 = true;
         g->post303 = true;
       },
       CURLOPT_POSTREDIR, 5},
      {"tls min and max combined",
       [](OptionGroup *g) {
         // One option carries both limits: the minimum in the low 16 bits and the maximum above
         // them. TLS 1.2 as minimum is 6 and TLS 1.3 as maximum is 7 << 16, which together make
         // 458758.
         g->ssl_version = CURL_SSLVERSION_TLSv1_2;
         g->ssl_version_max = static_cast<int>(CURL_SSLVERSION_MAX_TLSv1_3);
       },
       CURLOPT_SSLVERSION,
       static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3)},
      {"ssl options bits",
       [](OptionGroup *g) {
         // Three independent bits are added up: 2 for no revocation check, 8 for best effort and
         // 32 for the automatic client certificate, 42 in all.
         g->ssl_no_revoke = true;
         g->ssl_revoke_best_effort = true;
         g->ssl_auto_client_cert = true;
       },
       CURLOPT_SSL_OPTIONS, 2 + 8 + 32},
      {"ssl-reqd wins", [](OptionGroup *g) {
         // The strictest request decides: TLS for everything is passed, although TLS for the
         // control connection alone was asked for too.
         g->ftp_ssl_required = true;
         g->ftp_ssl_control = true;
       },
       CURLOPT_USE_SSL, CURLUSESSL_ALL},
      {"ftp create dirs", [](OptionGroup *g) { g->ftp_create_dirs = true; },
       CURLOPT_FTP_CREATE_MISSING_DIRS, CURLFTP_CREATE_DIR_RETRY},
      {"ipv6", [](OptionGroup *g) { g->ip_version = 2; }, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V6},
      {"resume offset only with --continue-at",
       [](OptionGroup *g) { g->resume_offset = 77; }, CURLOPT_RESUME_FROM_LARGE, -1},
      {"resume offset",
       [](OptionGroup *g) {
         // The flag and the offset are both needed; the row before shows that an offset without
         // the flag is not passed.
         g->resume = true;
         g->resume_offset = 77;
       },
       CURLOPT_RESUME_FROM_LARGE, 77},
      {"remote time asks for the file time", [](OptionGroup *g) { g->remote_time = true; },
       CURLOPT_FILETIME, 1},
  };
  for (const Case &c : cases) {
    // A member-by-member copy, which is enough because the rows change only numbers and flags.
    // Strings set by a row would be lost without being freed when the copy is put back.
    OptionGroup saved = group_;
    c.prepare(&group_);
    ASSERT_EQ(configure(), CURLE_OK) << c.name;
    const SetoptCall *call = find_call(c.option);
    if (c.expected == -1) {
      EXPECT_EQ(call, nullptr) << c.name;
    } else {
      // Has to be an ASSERT, because the pointer is dereferenced on the next line.
      ASSERT_NE(call, nullptr) << c.name;
      // Options from 30000 on were recorded in `large`, such as the resume offset of 77; the
      // others in this table are longs.
      long value = c.option >= CURLOPTTYPE_OFF_T ? static_cast<long>(call->large) : call->number;
      EXPECT_EQ(value, c.expected) << c.name;
    }
    // Undoes the row, so each one starts from the default group and their order does not matter.
    group_ = saved;
  }
}

// libcurl's own limit differs between releases: unlimited is asked for.
TEST_F(HandleSetup, UnlimitedRedirectsArePassed) {
  // -1 means no limit to libcurl. It must be passed explicitly, since leaving the call out would
  // give the limit of whatever release is linked.
  group_.max_redirs = -1;
  ASSERT_EQ(configure(), CURLE_OK);
  ASSERT_NE(find_call(CURLOPT_MAXREDIRS), nullptr);
  EXPECT_EQ(find_call(CURLOPT_MAXREDIRS)->number, -1);
}

// Withdraws features and protocols step by step, with the group's values kept throughout, and
// checks that the matching calls disappear. The steps build on one another: the globals changed in
// one stay changed in the next.
TEST_F(HandleSetup, FeatureGates) {
  // Values that are passed whenever the protocol is there.
  own(&group_.user_agent, "agent/1");
  own(&group_.referer, "http://ref.invalid/");
  group_.follow_location = true;
  // With no version chosen and no HTTP/2 in the library, chosen_http_version gives 0, which means
  // no call.
  info_.features = CURL_VERSION_SSL;  // no HTTP/2
  ASSERT_EQ(configure(), CURLE_OK);
  EXPECT_EQ(count_calls(CURLOPT_HTTP_VERSION), 0);

  builtin_protocols = CURLPROTO_FTP;  // neither HTTP, RTSP nor SSH
  ASSERT_EQ(configure(), CURLE_OK);
  for (CURLoption gated : {CURLOPT_REFERER, CURLOPT_USERAGENT, CURLOPT_FOLLOWLOCATION,
                           CURLOPT_HTTP09_ALLOWED, CURLOPT_SSH_PRIVATE_KEYFILE,
                           CURLOPT_SSH_KNOWNHOSTS})
    EXPECT_EQ(count_calls(gated), 0) << gated;

  // RTSP takes a user agent but follows no redirects, so the two options must not hang on the same
  // protocol check.
  builtin_protocols = CURLPROTO_RTSP;
  ASSERT_EQ(configure(), CURLE_OK);
  EXPECT_EQ(count_calls(CURLOPT_USERAGENT), 1);
  EXPECT_EQ(count_calls(CURLOPT_FOLLOWLOCATION), 0);

  info_.features = 0;
  // A user name alone is not enough; without the SRP feature bit it is not passed on.
  own(&group_.tls_username, "srp");
  ASSERT_EQ(configure(), CURLE_OK);
  EXPECT_EQ(count_calls(CURLOPT_SSLCERT), 0);
  EXPECT_EQ(count_calls(CURLOPT_SSL_VERIFYPEER), 0);
  EXPECT_EQ(count_calls(CURLOPT_TLSAUTH_USERNAME), 0);
}

// A certificate or key named by a PKCS#11 URI gets the type ENG when none was given. The prefix
// matches in either case, a type chosen by the user stays (PEM here), and an ordinary file name
// such as cert.pem sets no type.
TEST_F(HandleSetup, Pkcs11NamesGetTheEngineType) {
  own(&group_.cert, "PKCS11:token=x");
  own(&group_.key, "pkcs11:object=k");
  own(&group_.key_type, "PEM");
  own(&group_.proxy_cert, "cert.pem");
  ASSERT_EQ(configure(), CURLE_OK);
  EXPECT_EQ(find_call(CURLOPT_SSLCERTTYPE)->text, "ENG");
  EXPECT_STREQ(group_.key_type, "PEM");
  EXPECT_EQ(group_.proxy_cert_type, nullptr);
  // The setup filled in this type itself, so own() never noted the field. Noting it now lets
  // TearDown free the string.
  owned_.push_back(&group_.cert_type);
}

TEST_F(HandleSetup, Cookies) {
  group_.cookie_strings = curl_slist_append(nullptr, "a=1");
  group_.cookie_strings = curl_slist_append(group_.cookie_strings, "b=2");
  group_.cookie_files = curl_slist_append(nullptr, "one.txt");
  group_.cookie_files = curl_slist_append(group_.cookie_files, "two.txt");
  ASSERT_EQ(configure(), CURLE_OK);
  // The strings are joined by a bare semicolon with no space, and passed in a single call.
  EXPECT_EQ(find_call(CURLOPT_COOKIE)->text, "a=1;b=2");
  // Cookie files are not joined: each file gets its own call, which adds it to the list libcurl
  // keeps.
  EXPECT_EQ(count_calls(CURLOPT_COOKIEFILE), 2);

  // 4095 characters fit, one more does not.
  curl_slist_free_all(group_.cookie_strings);
  // 2 characters for "c=" and 4093 for the value make 4095, the longest text that still fits.
  std::string long_cookie = "c=" + std::string(4093, 'v');
  group_.cookie_strings = curl_slist_append(nullptr, long_cookie.c_str());
  ASSERT_EQ(configure(), CURLE_OK);
  EXPECT_EQ(find_call(CURLOPT_COOKIE)->text.size(), 4095u);
  // Adds the separator as well as the letter, which makes 4097 characters. The setup then fails
  // before passing any cookie, rather than passing a shortened one.
  group_.cookie_strings = curl_slist_append(group_.cookie_strings, "d");
  EXPECT_EQ(configure(), CURLE_OUT_OF_MEMORY);
  EXPECT_EQ(count_calls(CURLOPT_COOKIE), 0);
}

TEST_F(HandleSetup, ProgressCallbacks) {
  // An upload from "." keeps the transfer-info callback on even when silent.
  job_.upload_name = strdup(".");
  settings_.mute = true;
  settings_.progress_off = true;
  ASSERT_EQ(configure(), CURLE_OK);
  // The silent settings alone would leave the meter off without a call. The upload from "." needs
  // its callback to run, so 0 is passed, and only once.
  EXPECT_EQ(count_calls(CURLOPT_NOPROGRESS), 1);
  EXPECT_EQ(find_call(CURLOPT_NOPROGRESS)->number, 0);
  // HEADERDATA is the last call of a default group, so this shows that the sequence ran to its
  // end.
  EXPECT_EQ(calls.back().option, CURLOPT_HEADERDATA);
  const SetoptCall *info = find_call(CURLOPT_XFERINFOFUNCTION);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->pointer, reinterpret_cast<void *>(on_upload_progress));
  EXPECT_EQ(find_call(CURLOPT_XFERINFODATA)->pointer, &job_);
  EXPECT_EQ(find_call(CURLOPT_UPLOAD)->number, 1);

  // The progress bar takes precedence when it is shown.
  settings_.mute = false;
  settings_.progress_off = false;
  settings_.progress_mode = 1;
  ASSERT_EQ(configure(), CURLE_OK);
  // The upload name is still ".", so both callbacks are wanted. libcurl holds only one, and the
  // visible bar gets it.
  EXPECT_EQ(find_call(CURLOPT_XFERINFOFUNCTION)->pointer,
            reinterpret_cast<void *>(on_bar_progress));
  EXPECT_EQ(count_calls(CURLOPT_NOPROGRESS), 1);

  // Silent bar: nothing installed for a plain download.
  free(job_.upload_name);
  // TearDown frees this member too, so it must be null after the free above.
  job_.upload_name = nullptr;
  settings_.mute = true;
  ASSERT_EQ(configure(), CURLE_OK);
  EXPECT_EQ(count_calls(CURLOPT_XFERINFOFUNCTION), 0);
}

TEST_F(HandleSetup, HeaderNameFollowsTheUrlFlag) {
  char dash[] = "-";
  // Points to a local array, which is fine because TearDown does not free output_name. It is set
  // to null again before the array goes away.
  job_.output_name = dash;
  UrlSpec url_entry{};
  url_entry.flags = URL_USE_REMOTE_NAME;
  // The flag is read from the URL entry the group is currently working on, so the test supplies
  // one instead of setting the flag on the job.
  group_.walk_spec = &url_entry;
  group_.remote_header_name = true;
  ASSERT_EQ(configure(), CURLE_OK);
  EXPECT_TRUE(job_.use_header_name);
  job_.output_name = nullptr;
  url_entry.flags = 0;
  ASSERT_EQ(configure(), CURLE_OK);
  // The member is written on each run, not only set: with the URL flag gone, the earlier true
  // becomes false.
  EXPECT_FALSE(job_.use_header_name);
  // The entry lives on this test's stack, so the group must not keep pointing to it.
  group_.walk_spec = nullptr;
}

// Makes one option fail per row and checks three things: the result, the warning text and the call
// at which the setup ended. Some failures stop it at once, while a missing CA-path feature or an
// unknown known hosts option lets it go on.
TEST_F(HandleSetup, Checkpoints) {
  struct Case {
    const char *name;
    CURLoption failing;
    CURLcode code;
    void (*prepare)(OptionGroup *g);
    // Changes only the wording: the warning then names SSL_CERT_DIR instead of --capath, as the
    // user never typed that option.
    bool capath_from_env;
    CURLcode expected;
    // The complete text the run may write; an empty string means that it must stay silent.
    const char *message;
    // HEADERDATA stands for a full run, being the last call of a default group. A row that sets
    // the HSTS file ends one call later, at HSTS.
    CURLoption last_call;  // the setup stops right after this call
  } cases[] = {
      {"share", CURLOPT_SHARE, CURLE_BAD_FUNCTION_ARGUMENT, [](OptionGroup *) {}, false,
       CURLE_BAD_FUNCTION_ARGUMENT, "", CURLOPT_SHARE},
      {"a failing plain call is overwritten", CURLOPT_RANGE, CURLE_BAD_FUNCTION_ARGUMENT,
       [](OptionGroup *) {}, false, CURLE_OK, "", CURLOPT_HEADERDATA},
      {"request body", CURLOPT_POSTFIELDSIZE_LARGE, CURLE_BAD_FUNCTION_ARGUMENT,
       [](OptionGroup *g) { g->request_kind = REQUEST_POST; }, false,
       CURLE_BAD_FUNCTION_ARGUMENT, "", CURLOPT_POSTFIELDSIZE_LARGE},
      {"timeout without a body", CURLOPT_TIMEOUT_MS, CURLE_BAD_FUNCTION_ARGUMENT,
       [](OptionGroup *g) { g->max_time = 1; }, false, CURLE_BAD_FUNCTION_ARGUMENT, "",
       CURLOPT_TIMEOUT_MS},
      {"http 0.9", CURLOPT_HTTP09_ALLOWED, CURLE_UNKNOWN_OPTION, [](OptionGroup *) {}, false,
       CURLE_UNKNOWN_OPTION, "vude: HTTP/0.9 is not supported in this build!\n",
       CURLOPT_HTTP09_ALLOWED},
      {"capath not built in", CURLOPT_CAPATH, CURLE_NOT_BUILT_IN,
       [](OptionGroup *g) { g->capath = strdup("/certs"); }, false, CURLE_OK,
       "Warning: ignoring --capath, not supported by libcurl\n", CURLOPT_HEADERDATA},
      {"capath from the environment", CURLOPT_CAPATH, CURLE_NOT_BUILT_IN,
       [](OptionGroup *g) { g->capath = strdup("/certs"); }, true, CURLE_OK,
       "Warning: ignoring SSL_CERT_DIR environment variable, not supported by libcurl\n",
       CURLOPT_HEADERDATA},
      {"capath fails otherwise", CURLOPT_CAPATH, CURLE_BAD_FUNCTION_ARGUMENT,
       [](OptionGroup *g) { g->capath = strdup("/certs"); }, false, CURLE_BAD_FUNCTION_ARGUMENT,
       "", CURLOPT_CAPATH},
      {"proxy capath fallback is silent", CURLOPT_PROXY_CAPATH, CURLE_NOT_BUILT_IN,
       [](OptionGroup *g) { g->capath = strdup("/certs"); }, false, CURLE_OK, "",
       CURLOPT_HEADERDATA},
      {"proxy capath given", CURLOPT_PROXY_CAPATH, CURLE_NOT_BUILT_IN,
       [](OptionGroup *g) { g->proxy_capath = strdup("/pcerts"); }, false, CURLE_OK,
       "Warning: ignoring --proxy-capath, not supported by libcurl\n", CURLOPT_HEADERDATA},
      {"known hosts unknown option", CURLOPT_SSH_KNOWNHOSTS, CURLE_UNKNOWN_OPTION,
       [](OptionGroup *) {}, false, CURLE_OK, "", CURLOPT_HEADERDATA},
      {"known hosts refused", CURLOPT_SSH_KNOWNHOSTS, CURLE_BAD_FUNCTION_ARGUMENT,
       [](OptionGroup *) {}, false, CURLE_BAD_FUNCTION_ARGUMENT, "", CURLOPT_SSH_KNOWNHOSTS},
      {"engine", CURLOPT_SSLENGINE, CURLE_SSL_ENGINE_NOTFOUND,
       [](OptionGroup *g) { g->engine = strdup("nope"); }, false, CURLE_SSL_ENGINE_NOTFOUND, "",
       CURLOPT_SSLENGINE},
      {"the last call decides", CURLOPT_HSTS, CURLE_BAD_FUNCTION_ARGUMENT,
       [](OptionGroup *g) { g->hsts_file = strdup("hsts.txt"); }, false,
       CURLE_BAD_FUNCTION_ARGUMENT, "", CURLOPT_HSTS},
  };
  for (const Case &c : cases) {
    OptionGroup saved = group_;
    c.prepare(&group_);
    // Drops the previous row's failure, so that exactly one option fails in each run.
    forced_results.clear();
    forced_results[c.failing] = c.code;
    // The stream keeps the warnings of earlier rows, so only the text after this length belongs to
    // the run below.
    size_t before = messages().size();
    EXPECT_EQ(configure(c.capath_from_env), c.expected) << c.name;
    EXPECT_EQ(messages().substr(before), c.message) << c.name;
    EXPECT_EQ(calls.back().option, c.last_call) << c.name;
    // Frees the copies a row made while group_ still points to them; putting the saved group back
    // first would lose them. For rows that set none of these, free gets null and does nothing.
    free(group_.capath);
    free(group_.proxy_capath);
    free(group_.engine);
    free(group_.hsts_file);
    group_ = saved;
  }
}

TEST_F(HandleSetup, NoHomeDirectoryWarnsAndGoesOn) {
  unsetenv("VUDE_HOME");
  const char *home = getenv("HOME");
  // Copied before unsetenv, because the pointer from getenv need not stay valid once the
  // environment changes.
  std::string saved_home = home ? home : "";
  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  CURLcode result = configure();
  // Put back before the checks, so HOME is there for later tests even if one of them fails.
  if (!saved_home.empty())
    setenv("HOME", saved_home.c_str(), 1);
  // The password database may still know a home directory.
  if (count_calls(CURLOPT_SSH_KNOWNHOSTS) == 0) {
    // Checked only when no known hosts call was made. If another source supplied a home directory,
    // there is no warning to expect, and the result alone is checked.
    EXPECT_EQ(messages(), "Warning: No home dir, couldn't find known_hosts file!");
  }
  EXPECT_EQ(result, CURLE_OK);
}

// The parsed form belongs to the group, but the MIME structure made from it belongs to the job.
// Several jobs of one group can therefore each send the form and release their own structure.
TEST_F(HandleSetup, FormIsBuiltPerJob) {
  ASSERT_EQ(parse_form_option(&group_, "field=value", &group_.form_root, &group_.form_current,
                              false),
            0);
  group_.request_kind = REQUEST_MULTIPART_POST;
  ASSERT_EQ(configure(), CURLE_OK);
  const SetoptCall *mime = find_call(CURLOPT_MIMEPOST);
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->pointer, job_.mime);
  EXPECT_NE(job_.mime, nullptr);
  EXPECT_EQ(group_.mime, nullptr);  // the group's tree is never shared between jobs
  // TearDown releases job_.mime but knows nothing of the parsed form, so the test frees that
  // itself and clears both pointers into it.
  free_form_tree(group_.form_root);
  group_.form_root = group_.form_current = nullptr;
}

}  // namespace
