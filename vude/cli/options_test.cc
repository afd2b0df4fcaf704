// What the options store: fields, conversions, inversions, feature checks
// and failures, each through the real argument loop.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/options_test_fixture.h"

namespace {

using Check = std::function<bool(const RunSettings &, const OptionGroup &)>;

// One row of a table: the arguments as typed, without the program name, and a predicate that looks
// at the run's settings and the last group once they have been parsed.
struct StoreCase {
  std::vector<const char *> args;
  Check check;
};

// Puts a blank before each argument, so {"-m", "0.5"} becomes " -m 0.5". Failure messages use it
// to tell which row of a table broke.
std::string joined(const std::vector<const char *> &args) {
  std::string text;
  for (const char *a : args)
    text += std::string(" ") + a;
  return text;
}

std::string text(const char *s) { return s ? s : "(none)"; }

// Resets before each row, so no row sees values left by the one before. The group is fetched after
// parsing, and the checks are EXPECT ones, so a failed row still lets the remaining rows run. As a
// macro it expands inside the test body, where the fixture's protected members can be reached.
#define EXPECT_STORE(cases)                                                   \
  for (const StoreCase &c : cases) {                                          \
    reset();                                                                  \
    EXPECT_EQ(parse(c.args), ARG_OK) << joined(c.args) << "\n" << messages(); \
    EXPECT_TRUE(c.check(settings, *group())) << joined(c.args);               \
  }

// Each row must parse without error and leave its value in the named field. Rows that give an
// option and then its opposite, such as -N followed by --buffer, show that the later one wins.
TEST_F(OptionsTest, StoresIntoTheRightField) {
  const StoreCase cases[] = {
      // Inverted options and the short form of --no-buffer.
      {{"-N"}, [](auto &, auto &g) { return g.no_buffer; }},
      {{"--no-buffer"}, [](auto &, auto &g) { return g.no_buffer; }},
      {{"-N", "--buffer"}, [](auto &, auto &g) { return !g.no_buffer; }},
      {{"--no-sessionid"}, [](auto &, auto &g) { return g.no_sessionid; }},
      {{"--no-keepalive"}, [](auto &, auto &g) { return g.no_keepalive; }},
      {{"--no-npn", "--no-alpn"}, [](auto &, auto &g) { return g.no_npn && g.no_alpn; }},
      {{"--no-epsv"}, [](auto &, auto &g) { return g.disable_epsv; }},
      {{"--disable-eprt", "--eprt"}, [](auto &, auto &g) { return !g.disable_eprt; }},
      {{"--no-tcp-nodelay", "--no-ftp-skip-pasv-ip"},
       [](auto &, auto &g) { return !g.tcp_nodelay && !g.ftp_skip_pasv_ip; }},
      {{"--no-progress-meter"}, [](auto &s, auto &) { return s.progress_off; }},
      {{"-#"}, [](auto &s, auto &) { return s.progress_mode == 1; }},
      // Constants.
      {{"-0"}, [](auto &, auto &g) { return g.http_version == 1; }},
      {{"--http2-prior-knowledge"}, [](auto &, auto &g) { return g.http_version == 5; }},
      {{"--tlsv1.3"}, [](auto &, auto &g) { return g.ssl_version == 7; }},
      {{"-1"}, [](auto &, auto &g) { return g.ssl_version == 1; }},
      {{"--proxy-tlsv1"}, [](auto &, auto &g) { return g.proxy_ssl_version == 1; }},
      {{"-6"}, [](auto &, auto &g) { return g.ip_version == 2; }},
      {{"-G"}, [](auto &, auto &g) { return g.use_get; }},
      {{"--location-trusted"},
       [](auto &, auto &g) { return g.follow_location && g.location_trusted; }},
      // Aliases.
      {{"--krb4", "safe"}, [](auto &, auto &g) { return text(g.krb_level) == "safe"; }},
      {{"--ssl-reqd"}, [](auto &, auto &g) { return g.ftp_ssl_required; }},
      {{"--proxy-service-name", "svc"},
       [](auto &, auto &g) { return text(g.proxy_service_name) == "svc"; }},
      // Conversions.
      {{"-m", "0.5", "--connect-timeout", "7"},
       [](auto &, auto &g) { return g.max_time == 0.5 && g.connect_timeout == 7; }},
      {{"--limit-rate", "10k"},
       [](auto &, auto &g) {
         // The suffix k counts in 1024s, so 10k is 10 * 1024 = 10240. The one option has to fill
         // both directions.
         return g.send_rate_limit == 10240 && g.receive_rate_limit == 10240;
       }},
      {{"--max-filesize", "2M"}, [](auto &, auto &g) { return g.max_filesize == 2097152; }},
      {{"--create-file-mode", "0644"}, [](auto &, auto &g) { return g.create_file_mode == 0644; }},
      {{"--max-redirs", "-1"}, [](auto &, auto &g) { return g.max_redirs == -1; }},
      {{"-C", "0x400"},
       [](auto &, auto &g) { return g.resume && g.resume_offset == 1024 && !g.resume_from_size; }},
      {{"-C", "-"}, [](auto &, auto &g) { return g.resume && g.resume_from_size; }},
      {{"--local-port", "1024-1030"},
       [](auto &, auto &g) { return g.local_port == 1024 && g.local_port_range == 7; }},
      {{"--tls-max", "1.2"}, [](auto &, auto &g) { return g.ssl_version_max == 0x60000; }},
      {{"--ftp-method", "nocwd"}, [](auto &, auto &g) { return g.ftp_method == 2; }},
      {{"--ftp-ssl-ccc"}, [](auto &, auto &g) { return g.ftp_ssl_ccc && g.ftp_ssl_ccc_mode == 1; }},
      {{"--ftp-ssl-ccc-mode", "active"},
       [](auto &, auto &g) { return g.ftp_ssl_ccc && g.ftp_ssl_ccc_mode == 2; }},
      {{"--delegation", "always"}, [](auto &, auto &g) { return g.gssapi_delegation == 2; }},
      {{"--retry", "3", "--retry-delay", "2", "--retry-max-time", "60"},
       [](auto &, auto &g) {
         // Three different numbers, so a value that landed in a neighbour's field would be
         // noticed.
         return g.retry_count == 3 && g.retry_delay == 2 && g.retry_max_time == 60;
       }},
      {{"--happy-eyeballs-timeout-ms", "0"},
       [](auto &, auto &g) { return g.happy_eyeballs_timeout_ms == 0; }},
      {{"--proto", "-all,+https"},
       [](auto &, auto &g) { return g.allowed_protocols_given && g.allowed_protocols == 2; }},
      {{"--proto-redir", "=http,ftp"},
       [](auto &, auto &g) { return g.redirect_protocols_given && g.redirect_protocols == 5; }},
      // Connection details.
      {{"--abstract-unix-socket", "a", "--unix-socket", "/run/s"},
       [](auto &, auto &g) {
         // Both socket options write the same path field, and the flag tells which kind it holds.
         // The later option must therefore set the flag as well as the path; the next row checks
         // the opposite order.
         return text(g.unix_socket_path) == "/run/s" && !g.abstract_unix_socket;
       }},
      {{"--unix-socket", "/run/s", "--abstract-unix-socket", "a"},
       [](auto &, auto &g) { return text(g.unix_socket_path) == "a" && g.abstract_unix_socket; }},
      {{"-P", "-", "--ftp-pasv"}, [](auto &, auto &g) { return g.ftp_port == nullptr; }},
      {{"-P", "-", "--no-ftp-pasv"}, [](auto &, auto &g) { return g.ftp_port == nullptr; }},
      // The last string wins.
      {{"-A", "one", "-A", "two"}, [](auto &, auto &g) { return text(g.user_agent) == "two"; }},
  };
  // Some expected numbers are worked out from the argument: ports 1024-1030 are 1030 - 1024 + 1 =
  // 7 ports, 2M is 2 * 1024 * 1024 = 2097152, and 0x400 is 1024. Protocol masks use libcurl's
  // bits, HTTP 1, HTTPS 2 and FTP 4, so "=http,ftp" gives 5 and "-all,+https" gives 2.
  EXPECT_STORE(cases);
}

// Either option alone supplies a default for the other: 30 seconds for -Y, a limit of 1 for -y. In
// the last row -y 5 first sets the limit to 1, then -Y 100 replaces that 1 and leaves the time at
// 5, since it is no longer zero.
TEST_F(OptionsTest, SpeedLimitAndTimeFillInEachOther) {
  const StoreCase cases[] = {
      {{"-Y", "100"}, [](auto &, auto &g) { return g.speed_limit == 100 && g.speed_time == 30; }},
      {{"-y", "5"}, [](auto &, auto &g) { return g.speed_time == 5 && g.speed_limit == 1; }},
      {{"-y", "5", "-Y", "100"},
       [](auto &, auto &g) { return g.speed_time == 5 && g.speed_limit == 100; }},
  };
  EXPECT_STORE(cases);
}

// The bounds 1 and 300 are kept as given, while 0 and 301, just outside them, become 50 and still
// count as success.
TEST_F(OptionsTest, ParallelMaxOutsideItsRangeFallsBackToFifty) {
  const std::pair<const char *, int> cases[] = {{"0", 50}, {"301", 50}, {"300", 300}, {"1", 1}};
  for (const auto &[value, expected] : cases) {
    // The starting value 7 is none of the expected results, so an option that stored nothing could
    // not pass. It also makes a reset between rows unnecessary.
    settings.parallel_max = 7;
    EXPECT_EQ(parse({"--parallel-max", value}), ARG_OK);
    EXPECT_EQ(settings.parallel_max, expected) << value;
  }
  // A negative number is an error of its own and does not fall back to 50.
  EXPECT_EQ(parse({"--parallel-max", "-1"}), ARG_NEGATIVE_NUMBER);
}

// The proxy options all write one host and one type, so the last one must replace both. After
// --socks5, a plain -x has to bring the type back to 0, libcurl's HTTP proxy, or h2 would be
// spoken to as a SOCKS server. The other types are libcurl's numbers too: 1 for HTTP/1.0, 4 for
// SOCKS4, 6 for SOCKS4a and 7 for SOCKS5 with the host name resolved by the proxy.
TEST_F(OptionsTest, ProxyAndSocksOptionsShareOneProxy) {
  const StoreCase cases[] = {
      {{"--socks5", "h1", "-x", "h2"},
       [](auto &, auto &g) { return text(g.proxy) == "h2" && g.proxy_type == 0; }},
      {{"-x", "h2", "--socks4a", "h3"},
       [](auto &, auto &g) { return text(g.proxy) == "h3" && g.proxy_type == 6; }},
      {{"--proxy1.0", "h"}, [](auto &, auto &g) { return g.proxy_type == 1; }},
      {{"--socks4", "h"}, [](auto &, auto &g) { return g.proxy_type == 4; }},
      {{"--socks5-hostname", "h"}, [](auto &, auto &g) { return g.proxy_type == 7; }},
  };
  EXPECT_STORE(cases);
}

// A trailing ";auto" is cut off and switches on the automatic referer; when nothing is left in
// front of it, the string stays null. Each -e decides both fields anew, so "y" after "x;auto"
// switches the automatic referer off again.
TEST_F(OptionsTest, Referer) {
  const StoreCase cases[] = {
      {{"-e", "http://a/;auto"},
       [](auto &, auto &g) { return text(g.referer) == "http://a/" && g.auto_referer; }},
      {{"-e", ";auto"}, [](auto &, auto &g) { return !g.referer && g.auto_referer; }},
      {{"-e", "http://b/"},
       [](auto &, auto &g) { return text(g.referer) == "http://b/" && !g.auto_referer; }},
      {{"-e", "x;auto", "-e", "y"},
       [](auto &, auto &g) { return text(g.referer) == "y" && !g.auto_referer; }},
  };
  EXPECT_STORE(cases);
}

// The part after the colon goes to the key password, the field that --pass also fills. An empty or
// absent password leaves the stored one alone: "client.pem:" keeps "old", and "b.pem" after
// "a.pem:pw" replaces the name but keeps "pw".
TEST_F(OptionsTest, CertificatePasswordSplitting) {
  const StoreCase cases[] = {
      {{"-E", "client.pem:secret"},
       [](auto &, auto &g) {
         return text(g.cert) == "client.pem" && text(g.key_password) == "secret";
       }},
      {{"--pass", "old", "-E", "client.pem:"},
       [](auto &, auto &g) { return text(g.cert) == "client.pem" && text(g.key_password) == "old"; }},
      {{"-E", "a.pem:pw", "-E", "b.pem"},
       [](auto &, auto &g) { return text(g.cert) == "b.pem" && text(g.key_password) == "pw"; }},
      {{"--proxy-cert", "p.pem:ppw"},
       [](auto &, auto &g) {
         // The null checks show that the proxy form leaves the server's certificate and password
         // untouched.
         return text(g.proxy_cert) == "p.pem" && text(g.proxy_key_password) == "ppw" &&
                !g.cert && !g.key_password;
       }},
  };
  EXPECT_STORE(cases);
}

// Repeated list options append instead of replacing. One command line mixes several of them, so
// each value must also find its way to the right list.
TEST_F(OptionsTest, ListsKeepEveryValueInOrder) {
  // Asserted, because the lists below would be incomplete if parsing had stopped early.
  ASSERT_EQ(parse({"-Q", "+PRE", "-Q", "-POST", "-Q", "NOOP", "-Q", "SITE x", "--mail-rcpt", "a",
                   "--mail-rcpt", "b", "-b", "@jar", "-b", "k=v", "-b", "cookies.txt", "-t",
                   "TTYPE=vt100", "--resolve", "h:80:127.0.0.1", "--connect-to", "::h:81"}),
            ARG_OK);
  // The sign in front of a -Q command picks the list and is removed: "+PRE" ends up as "PRE" here,
  // "-POST" as "POST" in the next list.
  EXPECT_EQ(items(group()->pre_quote), (std::vector<std::string>{"PRE"}));
  EXPECT_EQ(items(group()->post_quote), (std::vector<std::string>{"POST"}));
  // Commands without a sign go to the main list in the order given, and the blank inside "SITE x"
  // survives.
  EXPECT_EQ(items(group()->quote), (std::vector<std::string>{"NOOP", "SITE x"}));
  EXPECT_EQ(items(group()->mail_recipients), (std::vector<std::string>{"a", "b"}));
  // A -b value with an equals sign is cookie data, one without is a file name. "@jar" counts as a
  // file and loses its @.
  EXPECT_EQ(items(group()->cookie_files), (std::vector<std::string>{"jar", "cookies.txt"}));
  EXPECT_EQ(items(group()->cookie_strings), (std::vector<std::string>{"k=v"}));
  EXPECT_EQ(items(group()->telnet_options), (std::vector<std::string>{"TTYPE=vt100"}));
  EXPECT_EQ(items(group()->resolve), (std::vector<std::string>{"h:80:127.0.0.1"}));
  EXPECT_EQ(items(group()->connect_to), (std::vector<std::string>{"::h:81"}));
}

// The masks are libcurl's CURLAUTH bits: Basic 0x1, Digest 0x2, Bearer 0x40 and AWS SigV4 0x80.
// --anyauth sets every bit but 0x10, so taking Basic away leaves ~0x11. --no-anyauth does not
// clear a method chosen earlier, and the SOCKS5 methods are kept in a mask of their own.
TEST_F(OptionsTest, AuthenticationBits) {
  const StoreCase cases[] = {
      {{"--basic", "--digest"}, [](auto &, auto &g) { return g.auth_methods == 0x3; }},
      {{"--digest", "--no-digest"}, [](auto &, auto &g) { return g.auth_methods == 0; }},
      {{"--anyauth"}, [](auto &, auto &g) { return g.auth_methods == ~0x10u; }},
      {{"--anyauth", "--no-basic"}, [](auto &, auto &g) { return g.auth_methods == ~0x11u; }},
      {{"--basic", "--no-anyauth"}, [](auto &, auto &g) { return g.auth_methods == 0x1; }},
      {{"--oauth2-bearer", "tok"},
       [](auto &, auto &g) { return g.auth_methods == 0x40 && text(g.oauth_bearer) == "tok"; }},
      {{"--aws-sigv4", "aws:amz"},
       [](auto &, auto &g) { return g.auth_methods == 0x80 && text(g.aws_sigv4) == "aws:amz"; }},
      {{"--socks5-basic", "--socks5-gssapi", "--no-socks5-basic"},
       [](auto &, auto &g) { return g.socks5_auth == 0x4; }},
  };
  EXPECT_STORE(cases);
}

// Each bad value must give its own status, not just some failure, because the status decides which
// message the user sees.
TEST_F(OptionsTest, RejectedValues) {
  // The status is compared exactly: for -C, "12ab" is a bad number while "-5" is a negative one.
  struct Case {
    std::vector<const char *> args;
    ArgStatus status;
  } cases[] = {
      {{"--max-redirs", "-2"}, ARG_BAD_NUMBER},
      {{"--local-port", "1030-1024"}, ARG_BAD_USE},
      {{"--local-port", "70000"}, ARG_BAD_USE},
      {{"--proto", "https,*"}, ARG_BAD_USE},
      {{"--tls-max", "TLSv1.2"}, ARG_BAD_USE},
      {{"-C", "12ab"}, ARG_BAD_NUMBER},
      {{"-C", "-5"}, ARG_NEGATIVE_NUMBER},
      {{"-m", "1s"}, ARG_BAD_NUMBER},
      {{"--retry-delay", "2147484"}, ARG_NUMBER_TOO_LARGE},
      {{"--limit-rate", "1kB"}, ARG_BAD_USE},
      {{"--create-file-mode", "1000"}, ARG_NUMBER_TOO_LARGE},
      {{"--keepalive-time", "-3"}, ARG_NEGATIVE_NUMBER},
      {{"--hostpubmd5", "0123456789abcdef0123456789abcde"}, ARG_BAD_USE},
      {{"--tlsauthtype", "PSK"}, ARG_NOT_SUPPORTED},
      {{"--proto-default", "nosuchproto"}, ARG_PROTOCOL_UNSUPPORTED},
      {{"-I", "-F", "a=b"}, ARG_BAD_USE},
      {{"-I", "--no-head"}, ARG_BAD_USE},
  };
  // Several rows sit right at a limit. The host key hash has 31 characters where 32 are needed,
  // mode 1000 is octal and one above 0777, and port 70000 is beyond 65535. Others have the wrong
  // form, like "1kB" with a letter after its unit or a port range whose end lies below its start.
  for (const Case &c : cases) {
    // The last two rows need this: a request kind or flag left by one row could change the result
    // of the next.
    reset();
    EXPECT_EQ(parse(c.args), c.status) << joined(c.args) << "\n" << messages();
  }
}

// These two options store first and check afterwards, so a refused value can still be read from
// the group. There is no reset between the calls; a later valid value simply replaces the refused
// one.
TEST_F(OptionsTest, FailedChecksKeepTheValue) {
  EXPECT_EQ(parse({"--hostpubmd5", "short"}), ARG_BAD_USE);
  EXPECT_STREQ(group()->ssh_host_md5, "short");
  EXPECT_EQ(parse({"--proto-default", "nosuchproto"}), ARG_PROTOCOL_UNSUPPORTED);
  EXPECT_STREQ(group()->default_protocol, "nosuchproto");
  // The good counterparts: a hash of exactly 32 characters, and a protocol name in capitals, which
  // shows that its case does not matter.
  EXPECT_EQ(parse({"--hostpubmd5", "0123456789abcdef0123456789abcdef", "--proto-default",
                   "HTTP"}),
            ARG_OK);
}

// The first option fixes the request kind, and the second, which asks for another, is the one
// reported as badly used.
TEST_F(OptionsTest, RequestMethodConflictNamesBothKinds) {
  EXPECT_EQ(parse({"-F", "a=b", "-I"}), ARG_BAD_USE);
  // Compared as a whole, line wrapping included: the wrapped warning ends its first line in a
  // blank and repeats the prefix on the next.
  EXPECT_EQ(messages(),
            "Warning: You can only select one HTTP request method! You asked for both HEAD \n"
            "Warning: (-I, --head) and multipart formpost (-F, --form).\n"
            "vude: option -I: is badly used here\n"
            "vude: try 'vude --help' for more information\n");
  // The refused -I has already set its body flag by the time the conflict is found, but the
  // request kind still belongs to -F.
  EXPECT_TRUE(group()->no_body);
  EXPECT_EQ(group()->request_kind, REQUEST_MULTIPART_POST);
}

// Asking for the same kind twice is no conflict; only a different kind is refused.
TEST_F(OptionsTest, HeadSetsItsKindAndBothFlags) {
  ASSERT_EQ(parse({"-I", "-I"}), ARG_OK);
  EXPECT_EQ(group()->request_kind, REQUEST_HEAD);
  EXPECT_TRUE(group()->no_body);
  EXPECT_TRUE(group()->include_headers);
}

// Whichever of the two comes second is refused while the first is still on.
TEST_F(OptionsTest, FailAndFailWithBodyExcludeEachOther) {
  EXPECT_EQ(parse({"-f", "--fail-with-body"}), ARG_BAD_USE);
  // Searched for instead of compared, so other text around this message does not matter.
  EXPECT_NE(messages().find("vude: You must select either --fail or --fail-with-body, not "
                            "both.\n"),
            std::string::npos)
      << messages();
  // Without this, the fail flag set above would make --fail-with-body conflict at once.
  reset();
  // Switching the first option off makes room for the other.
  EXPECT_EQ(parse({"--fail-with-body", "--no-fail-with-body", "-f"}), ARG_OK);
  EXPECT_TRUE(group()->fail);
  EXPECT_FALSE(group()->fail_with_body);
  reset();
  // Each group has its own pair.
  EXPECT_EQ(parse({"-f", "http://a/", "-:", "--fail-with-body", "http://b/"}), ARG_OK);
  // The first group is the one before "-:", the last group the one after it. The -f of the first
  // is not carried over, or the second group would have been refused.
  EXPECT_TRUE(settings.first_group->fail);
  EXPECT_TRUE(settings.last_group->fail_with_body);
  EXPECT_FALSE(settings.last_group->fail);
}

// The options stand after "-:", in the second group, yet must land in the run's settings, which no
// group owns.
TEST_F(OptionsTest, RunWideOptionsOutliveTheirGroup) {
  ASSERT_EQ(parse({"http://a/", "-:", "--parallel", "--fail-early", "--no-styled-output",
                   "--trace-time", "--parallel-immediate", "http://b/"}),
            ARG_OK);
  EXPECT_TRUE(settings.parallel && settings.fail_early && settings.trace_time &&
              settings.parallel_immediate);
  EXPECT_FALSE(settings.styled_output);
}

// A warning appears only when the new option changes an earlier kind of trace. Repeating the same
// kind is silent, even with another file, and so is switching tracing off.
TEST_F(OptionsTest, TraceOptionsOverrideEachOther) {
  // Plain tracing with -v uses "%" as its file name. The last row keeps "t.bin", because
  // --no-verbose clears only the kind.
  struct Case {
    std::vector<const char *> args;
    TraceKind kind;
    const char *file;
    const char *warning;  // none when there must be none
  } cases[] = {
      {{"--trace", "t.bin", "-v"}, TRACE_PLAIN, "%",
       "Warning: -v, --verbose overrides an earlier trace/verbose option\n"},
      {{"-v", "--trace", "t.bin"}, TRACE_BINARY, "t.bin",
       "Warning: --trace overrides an earlier trace/verbose option\n"},
      {{"--trace", "t.bin", "--trace-ascii", "t.txt"}, TRACE_ASCII, "t.txt",
       "Warning: --trace-ascii overrides an earlier trace/verbose option\n"},
      {{"-v", "-v"}, TRACE_PLAIN, "%", nullptr},
      {{"--trace", "a", "--trace", "b"}, TRACE_BINARY, "b", nullptr},
      {{"--trace", "t.bin", "--no-verbose"}, TRACE_NONE, "t.bin", nullptr},
  };
  for (const Case &c : cases) {
    // The messages are compared in full below, so a warning from the previous row must not remain.
    reset();
    EXPECT_EQ(parse(c.args), ARG_OK) << joined(c.args);
    EXPECT_EQ(settings.trace_kind, c.kind) << joined(c.args);
    EXPECT_EQ(text(settings.trace_file_name), c.file) << joined(c.args);
    // A null warning stands for the empty string: such a row must print nothing at all.
    EXPECT_EQ(messages(), c.warning ? c.warning : "") << joined(c.args);
  }
}

// Showing errors starts undecided. -S sets it to 1 for good, while -s or --no-silent settles it
// only if nothing has yet, to 0 and 1 in turn. That makes the order of -s and -S irrelevant, also
// when they are joined as -sS.
TEST_F(OptionsTest, SilentDecidesShowErrorOnlyWhenUndecided) {
  const std::pair<std::vector<const char *>, int> cases[] = {
      {{"-s"}, 0}, {{"-s", "-S"}, 1}, {{"-S", "-s"}, 1}, {{"--no-silent"}, 1}, {{"-sS"}, 1},
  };
  for (const auto &[args, shown] : cases) {
    reset();
    EXPECT_EQ(parse(args), ARG_OK);
    EXPECT_EQ(settings.show_errors, shown) << joined(args);
  }
}

// Both options succeed, so a command line that still carries them keeps working.
TEST_F(OptionsTest, IgnoredSslVersionsOnlyWarn) {
  ASSERT_EQ(parse({"-2", "-3"}), ARG_OK);
  EXPECT_EQ(messages(),
            "Warning: Ignores instruction to use SSLv2\n"
            "Warning: Ignores instruction to use SSLv3\n");
  // 0 is libcurl's default version: neither option chose one.
  EXPECT_EQ(group()->ssl_version, 0);
}

// Covers three outcomes without a feature: refused, accepted because the option only switches
// something off, and accepted without effect for the small TLS settings in the last row.
TEST_F(OptionsTest, MissingFeaturesRefuseTheOption) {
  // All three decompression libraries are removed together, so that none of them is left to
  // justify --compressed.
  remove_features(CURL_VERSION_LIBZ | CURL_VERSION_BROTLI | CURL_VERSION_ZSTD |
                  CURL_VERSION_NTLM | CURL_VERSION_SPNEGO | CURL_VERSION_ALTSVC |
                  CURL_VERSION_HSTS | CURL_VERSION_HTTP3 | CURL_VERSION_TLSAUTH_SRP |
                  CURL_VERSION_SSL);
  struct Case {
    std::vector<const char *> args;
    ArgStatus status;
  } cases[] = {
      {{"--compressed"}, ARG_NOT_SUPPORTED},
      {{"--no-compressed"}, ARG_OK},
      {{"--ntlm"}, ARG_NOT_SUPPORTED},
      {{"--no-ntlm"}, ARG_OK},
      {{"--negotiate"}, ARG_NOT_SUPPORTED},
      {{"--proxy-ntlm"}, ARG_NOT_SUPPORTED},
      {{"--no-proxy-negotiate"}, ARG_NOT_SUPPORTED},  // checked for both forms
      {{"--krb", "clear"}, ARG_NOT_SUPPORTED},
      {{"--alt-svc", "f"}, ARG_NOT_SUPPORTED},
      {{"--hsts", "f"}, ARG_NOT_SUPPORTED},
      {{"--http3"}, ARG_NOT_SUPPORTED},
      {{"--tlsuser", "u"}, ARG_NOT_SUPPORTED},
      {{"--proxy-tlspassword", "p"}, ARG_NOT_SUPPORTED},
      {{"--ssl"}, ARG_NOT_SUPPORTED},
      {{"--no-ftp-ssl-reqd"}, ARG_OK},
      {{"--ftp-ssl-control"}, ARG_NOT_SUPPORTED},
      {{"--ssl-allow-beast", "--ssl-no-revoke", "--proxy-ssl-auto-client-cert"}, ARG_OK},
  };
  // No reset here: it runs TearDown, which puts the real library information back and would undo
  // the removal above. The rows therefore share one group, and a value stored by one row would
  // make the later ones fail too.
  for (const Case &c : cases) {
    OptionGroup *g = group();
    EXPECT_EQ(parse(c.args), c.status) << joined(c.args);
    // Nothing is stored by a refused or an ignored option.
    EXPECT_FALSE(g->compressed || g->auth_methods || g->proxy_ntlm || g->krb_level ||
                 g->alt_svc_file || g->hsts_file || g->http_version || g->tls_username ||
                 g->proxy_tls_password || g->ftp_ssl || g->ftp_ssl_control ||
                 g->ssl_allow_beast || g->ssl_no_revoke || g->proxy_ssl_auto_client_cert)
        << joined(c.args);
  }
}

// The counterpart with the real library: the same kind of options must now store their values.
TEST_F(OptionsTest, AvailableFeaturesAcceptTheOption) {
  // Needs a libcurl built with TLS; without it the options below would be refused or ignored.
  ASSERT_TRUE(library_info->features & CURL_VERSION_SSL);
  ASSERT_EQ(parse({"--ssl", "--ssl-allow-beast", "--ssl-no-revoke"}), ARG_OK);
  EXPECT_TRUE(group()->ftp_ssl && group()->ssl_allow_beast && group()->ssl_no_revoke);
  // zlib is optional in libcurl, so this part runs only where it is present.
  if (library_info->features & CURL_VERSION_LIBZ) {
    ASSERT_EQ(parse({"--compressed"}), ARG_OK);
    EXPECT_TRUE(group()->compressed);
  }
}

}  // namespace
