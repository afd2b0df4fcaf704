/*
 * Checks the value parsers mostly through tables of input, expected status and expected result.
 * Outputs are often preset to a marker value, so a row also shows that a failed parse leaves them
 * alone. Parsers that print run under the ParserTest fixture, whose settings send messages to a
 * temporary file; messages() returns that text and starts a fresh file, so a comparison sees only
 * what was printed since the previous call. Tests of parsers that print nothing use plain TEST.
 */
#include "cli/value_parsers.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/library_info.h"

namespace {

// A group whose messages land in a temporary stream the test can read back.
class ParserTest : public ::testing::Test {
 protected:
  // The settings are zeroed first so that verbose output starts off and no stream is marked as
  // opened. The group must point at these settings, because the group-based parsers send their
  // warnings through group->settings.
  void SetUp() override {
    memset(&settings_, 0, sizeof settings_);
    settings_.error_stream = tmpfile();
    ASSERT_NE(settings_.error_stream, nullptr);
    group_ = static_cast<OptionGroup *>(calloc(1, sizeof(OptionGroup)));
    init_group(group_);
    group_->settings = &settings_;
  }
  void TearDown() override {
    free(group_);
    fclose(settings_.error_stream);
  }
  // Flushing and rewinding are needed to switch the stream from writing to reading. Replacing the
  // file afterwards drops what was read, so an empty result means that nothing was printed since
  // the last call.
  std::string messages() {
    fflush(settings_.error_stream);
    rewind(settings_.error_stream);
    std::string text;
    char piece[512];
    size_t n;
    while ((n = fread(piece, 1, sizeof piece, settings_.error_stream)) > 0)
      text.append(piece, n);
    fclose(settings_.error_stream);
    settings_.error_stream = tmpfile();
    return text;
  }
  RunSettings settings_;
  OptionGroup *group_ = nullptr;
};

// White space and a sign are accepted in front, but a trailing space is not: " 42" passes and "42
// " fails. The 32-bit limits are tried on both sides, one step inside and one outside. The last
// row overflows even a long long, which takes the ERANGE path instead of the INT_MAX comparison.
TEST(IntegerParsers, RangesSignsAndTrailingText) {
  struct Case {
    const char *text;
    ArgStatus status;
    int value;
  } cases[] = {
      {"42", ARG_OK, 42},
      {" 42", ARG_OK, 42},
      {"+7", ARG_OK, 7},
      {"-3", ARG_OK, -3},
      {"42 ", ARG_BAD_NUMBER, 0},
      {"", ARG_BAD_NUMBER, 0},
      {"x", ARG_BAD_NUMBER, 0},
      {"12ab", ARG_BAD_NUMBER, 0},
      {"2147483647", ARG_OK, 2147483647},
      {"2147483648", ARG_NUMBER_TOO_LARGE, 0},
      {"-2147483648", ARG_OK, INT32_MIN},
      {"-2147483649", ARG_NUMBER_TOO_LARGE, 0},
      {"99999999999999999999", ARG_NUMBER_TOO_LARGE, 0},
  };
  for (const Case &c : cases) {
    int value = 0;
    EXPECT_EQ(parse_int(c.text, &value), c.status) << c.text;
    // The value column means something only for rows that succeed; the 0 in the others is a
    // filler.
    if (c.status == ARG_OK) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  // The marker 5 must survive a null text.
  int value = 5;
  EXPECT_EQ(parse_int(nullptr, &value), ARG_BAD_NUMBER);
  EXPECT_EQ(value, 5);
}

// Limits are inclusive: 2147483 passes against itself and 2147484 does not. A negative number
// keeps its own status even when a maximum is given.
TEST(IntegerParsers, NonNegativeMaxAndOctal) {
  int value = 9;
  EXPECT_EQ(parse_non_negative("-1", &value), ARG_NEGATIVE_NUMBER);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(parse_non_negative("0", &value), ARG_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(parse_non_negative_max("2147483", 2147483, &value), ARG_OK);
  EXPECT_EQ(value, 2147483);
  EXPECT_EQ(parse_non_negative_max("2147484", 2147483, &value), ARG_NUMBER_TOO_LARGE);
  EXPECT_EQ(parse_non_negative_max("-5", 10, &value), ARG_NEGATIVE_NUMBER);

  EXPECT_EQ(parse_octal_max("644", 0777, &value), ARG_OK);
  EXPECT_EQ(value, 0644);
  // "1000" in octal is 512, one above 0777, which is 511.
  EXPECT_EQ(parse_octal_max("1000", 0777, &value), ARG_NUMBER_TOO_LARGE);
  EXPECT_EQ(parse_octal_max("-1", 0777, &value), ARG_NEGATIVE_NUMBER);
  EXPECT_EQ(parse_octal_max("8", 0777, &value), ARG_BAD_NUMBER);
  EXPECT_EQ(parse_octal_max(nullptr, 0777, &value), ARG_BAD_NUMBER);
}

// The limit also applies to fractions, so 2147483.5 is already too large. "1e999" overflows in
// strtod itself, while "nan" slips past the limit comparison and must be caught as a non-number.
TEST(SecondsParser, FractionsLimitsAndErrors) {
  struct Case {
    const char *text;
    ArgStatus status;
    double value;
  } cases[] = {
      {"0.5", ARG_OK, 0.5},
      {"1e3", ARG_OK, 1000},
      {"2147483", ARG_OK, 2147483},
      {"2147483.5", ARG_NUMBER_TOO_LARGE, 0},
      {"1e999", ARG_NUMBER_TOO_LARGE, 0},
      {"1s", ARG_BAD_NUMBER, 0},
      {"", ARG_BAD_NUMBER, 0},
      {"-1", ARG_NEGATIVE_NUMBER, 0},
      {"nan", ARG_BAD_NUMBER, 0},
      // The limit is checked before trailing text.
      {"9999999x", ARG_NUMBER_TOO_LARGE, 0},
  };
  for (const Case &c : cases) {
    // No row expects -7, so finding it afterwards proves that a failed parse did not write.
    double value = -7;
    EXPECT_EQ(parse_seconds(c.text, 2147483, &value), c.status) << c.text;
    EXPECT_EQ(value, c.status == ARG_OK ? c.value : -7) << c.text;
  }
  double value = 0;
  EXPECT_EQ(parse_seconds(nullptr, 10, &value), ARG_BAD_NUMBER);
}

// parse_offset tolerates trailing text and reports where it begins, whereas parse_resume_offset
// refuses it, as "12ab" shows. 9223372036854775807 is the largest value that fits, and one more
// overflows.
TEST(OffsetParsers, BasesSignsAndOverflow) {
  int64_t value = 0;
  const char *end = nullptr;
  EXPECT_EQ(parse_offset("  123xyz", 10, &value, &end), OFFSET_OK);
  EXPECT_EQ(value, 123);
  EXPECT_STREQ(end, "xyz");
  EXPECT_EQ(parse_offset("9223372036854775807", 10, &value, &end), OFFSET_OK);
  EXPECT_EQ(value, INT64_MAX);
  EXPECT_EQ(parse_offset("9223372036854775808", 10, &value, &end), OFFSET_OVERFLOW);
  EXPECT_EQ(parse_offset(" -5", 10, &value, &end), OFFSET_INVALID);
  EXPECT_EQ(parse_offset("k", 10, &value, &end), OFFSET_INVALID);

  struct Case {
    const char *text;
    ArgStatus status;
    int64_t value;
  } cases[] = {
      {"0x400", ARG_OK, 1024},
      {"010", ARG_OK, 8},
      {"5000000000", ARG_OK, 5000000000LL},
      {"-5", ARG_NEGATIVE_NUMBER, 0},
      {"12ab", ARG_BAD_NUMBER, 0},
      {"", ARG_BAD_NUMBER, 0},
      {"99999999999999999999", ARG_NUMBER_TOO_LARGE, 0},
  };
  // 5000000000 needs more than 32 bits, and the prefixes select the base: "0x400" is 1024 and
  // "010" is 8.
  for (const Case &c : cases) {
    value = -1;
    EXPECT_EQ(parse_resume_offset(c.text, &value), c.status) << c.text;
    EXPECT_EQ(value, c.status == ARG_OK ? c.value : -1) << c.text;
  }
}

// The large rows sit on either side of the overflow limit. 8589934591 is 2^33 - 1 and still fits
// after a shift of 30, while 2^33 would become 2^63. Likewise 8796093022208 is 2^43, too large for
// a shift of 20, and 9007199254740992 is 2^53, too large for a shift of 10. Overflow prints
// nothing; only bad numbers and bad units warn.
TEST_F(ParserTest, SizeUnitsAndLimits) {
  struct Case {
    const char *text;
    ArgStatus status;
    int64_t value;
    const char *warning;
  } cases[] = {
      {"10k", ARG_OK, 10240, ""},
      {"2G", ARG_OK, 2147483648LL, ""},
      {"0x10M", ARG_OK, 16777216, ""},
      {"010k", ARG_OK, 8192, ""},
      {"100", ARG_OK, 100, ""},
      {"7B", ARG_OK, 7, ""},
      {"8589934591g", ARG_OK, 8589934591LL << 30, ""},
      {"8589934592G", ARG_NUMBER_TOO_LARGE, 0, ""},
      {"8796093022208m", ARG_NUMBER_TOO_LARGE, 0, ""},
      {"9007199254740991K", ARG_OK, 9007199254740991LL << 10, ""},
      {"9007199254740992K", ARG_NUMBER_TOO_LARGE, 0, ""},
      {"1kB", ARG_BAD_USE, 0, "Warning: unsupported rate unit. Use G, M, K or B!\n"},
      {"1 k", ARG_BAD_USE, 0, "Warning: unsupported rate unit. Use G, M, K or B!\n"},
      {"1T", ARG_BAD_USE, 0, "Warning: unsupported rate unit. Use G, M, K or B!\n"},
      {"-1k", ARG_BAD_USE, 0, "Warning: invalid number specified for rate\n"},
      {"k", ARG_BAD_USE, 0, "Warning: invalid number specified for rate\n"},
  };
  for (const Case &c : cases) {
    int64_t value = -1;
    EXPECT_EQ(parse_size(&settings_, c.text, "rate", &value), c.status) << c.text;
    EXPECT_EQ(value, c.status == ARG_OK ? c.value : -1) << c.text;
    EXPECT_EQ(messages(), c.warning) << c.text;
  }
}

// Spaces around the dash are allowed, and a range of one port counts 1. "8080x" is accepted
// because its tail does not start with a dash, but "1024-10x" fails because the second port must
// be a number to its end. "-1024" has no digits before the dash and so lacks a first port.
TEST_F(ParserTest, LocalPortAndRange) {
  struct Case {
    const char *text;
    ArgStatus status;
    int port;
    int range;
  } cases[] = {
      {"8080", ARG_OK, 8080, 1},
      {"1024-1030", ARG_OK, 1024, 7},
      {"1024 - 1030", ARG_OK, 1024, 7},
      {"1024-1024", ARG_OK, 1024, 1},
      {"8080x", ARG_OK, 8080, 1},
      {"65535", ARG_OK, 65535, 1},
      {"1030-1024", ARG_BAD_USE, 0, 0},
      {"65536", ARG_BAD_USE, 0, 0},
      {"1024-65536", ARG_BAD_USE, 0, 0},
      {"1024-", ARG_BAD_USE, 0, 0},
      {"1024-10x", ARG_BAD_USE, 0, 0},
      {"-1024", ARG_BAD_USE, 0, 0},
      {"", ARG_BAD_USE, 0, 0},
  };
  for (const Case &c : cases) {
    // Cleared for each row so that a result left by an earlier row cannot make a later one pass.
    group_->local_port = 0;
    group_->local_port_range = 0;
    EXPECT_EQ(parse_local_port(group_, c.text), c.status) << c.text;
    if (c.status == ARG_OK) {
      EXPECT_EQ(group_->local_port, c.port) << c.text;
      EXPECT_EQ(group_->local_port_range, c.range) << c.text;
    }
  }
}

// Start masks are chosen so that a change shows: with all bits set, "-all,+https" must leave HTTPS
// alone, and "=http,ftp" replaces the mask before adding FTP. "=-http" shows that the last
// modifier decides, since 0x7 without the HTTP bit is 0x6. "-file,,-SCP" covers an empty piece and
// a name in capitals.
TEST_F(ParserTest, ProtocolLists) {
  struct Case {
    const char *text;
    unsigned int start;
    int result;
    unsigned int mask;
    const char *warning;
  } cases[] = {
      {"-all,+https", 0xFFFFFFFFu, 0, CURLPROTO_HTTPS, ""},
      {"=http,ftp", 0xFFFFFFFFu, 0, CURLPROTO_HTTP | CURLPROTO_FTP, ""},
      {"=foo", 0xFFFFFFFFu, 0, 0, "Warning: unrecognized protocol 'foo'\n"},
      {"-file,,-SCP", 0xFFFFFFFFu, 0, ~(unsigned)(CURLPROTO_FILE | CURLPROTO_SCP), ""},
      {"+-=HTTP", 0, 0, CURLPROTO_HTTP, ""},
      {"=-http", 0x7, 0, 0x6, ""},
      {"bogus,smbs", 0, 0, CURLPROTO_SMBS, "Warning: unrecognized protocol 'bogus'\n"},
      // A bad piece fails the list, keeping what earlier pieces did.
      {"=https,*", 0xFFFFFFFFu, 1, CURLPROTO_HTTPS, ""},
      {"http,+", 0, 1, CURLPROTO_HTTP, ""},
  };
  for (const Case &c : cases) {
    unsigned int mask = c.start;
    EXPECT_EQ(parse_protocol_list(group_, &mask, c.text), c.result) << c.text;
    EXPECT_EQ(mask, c.mask) << c.text;
    EXPECT_EQ(messages(), c.warning) << c.text;
  }
  // A null list fails without touching the mask.
  unsigned int mask = 5;
  EXPECT_EQ(parse_protocol_list(group_, &mask, nullptr), 1);
  EXPECT_EQ(mask, 5u);
}

// The library information has to be fetched first, because check_protocol_supported reports every
// name as unsupported while it is null. The expectations need a libcurl that offers HTTP and FILE.
TEST(ProtocolSupport, FollowsLibraryInfo) {
  ASSERT_EQ(fetch_library_info(), 0);
  EXPECT_EQ(check_protocol_supported("HTTP"), ARG_OK);
  EXPECT_EQ(check_protocol_supported("file"), ARG_OK);
  EXPECT_EQ(check_protocol_supported("nosuchproto"), ARG_PROTOCOL_UNSUPPORTED);
  EXPECT_EQ(check_protocol_supported(nullptr), ARG_REQUIRES_PARAMETER);
}

// Known words match in any case and must stay silent, which is checked before the unknown ones are
// tried. The three warnings then pile up in one file and are compared in the order of the calls.
TEST_F(ParserTest, Keywords) {
  EXPECT_EQ(parse_ftp_method(group_, "NoCwd"), CURLFTPMETHOD_NOCWD);
  EXPECT_EQ(parse_ftp_method(group_, "singlecwd"), CURLFTPMETHOD_SINGLECWD);
  EXPECT_EQ(parse_ccc_mode(group_, "ACTIVE"), CURLFTPSSL_CCC_ACTIVE);
  EXPECT_EQ(parse_delegation(group_, "always"), static_cast<int>(CURLGSSAPI_DELEGATION_FLAG));
  EXPECT_EQ(parse_delegation(group_, "Policy"),
            static_cast<int>(CURLGSSAPI_DELEGATION_POLICY_FLAG));
  EXPECT_EQ(messages(), "");

  EXPECT_EQ(parse_ftp_method(group_, "cwd"), CURLFTPMETHOD_MULTICWD);
  EXPECT_EQ(parse_ccc_mode(group_, "off"), CURLFTPSSL_CCC_PASSIVE);
  EXPECT_EQ(parse_delegation(group_, "all"), CURLGSSAPI_DELEGATION_NONE);
  EXPECT_EQ(messages(),
            "Warning: unrecognized ftp file method 'cwd', using default\n"
            "Warning: unrecognized ftp CCC method 'off', using default\n"
            "Warning: unrecognized delegation method 'all', using none\n");
}

// Unlike the other keywords, these are matched exactly, so "DEFAULT" is refused.
TEST(TlsMax, ExactWordsOnly) {
  int value = -1;
  EXPECT_EQ(parse_tls_max(&value, "1.2"), ARG_OK);
  EXPECT_EQ(value, CURL_SSLVERSION_MAX_TLSv1_2);
  EXPECT_EQ(parse_tls_max(&value, "default"), ARG_OK);
  EXPECT_EQ(value, CURL_SSLVERSION_MAX_DEFAULT);
  EXPECT_EQ(parse_tls_max(&value, "1.3"), ARG_OK);
  // libcurl keeps the maximum version in the upper 16 bits: TLS 1.3 is 7, and 7 << 16 is 0x70000.
  EXPECT_EQ(value, 0x70000);
  // Reset so that the final check shows that none of the three failures wrote a value.
  value = -1;
  EXPECT_EQ(parse_tls_max(&value, "TLSv1.2"), ARG_BAD_USE);
  EXPECT_EQ(parse_tls_max(&value, "DEFAULT"), ARG_BAD_USE);
  EXPECT_EQ(parse_tls_max(&value, nullptr), ARG_REQUIRES_PARAMETER);
  EXPECT_EQ(value, -1);
}

// Backslashes are doubled once more for C++, so the fourth row really reads C\:\\dir\\c.pem and
// must give C:\dir\c.pem. An empty password, as in "client.pem:", keeps the old one. The PKCS#11
// row stays whole although it contains a colon followed by text.
TEST(CertPassword, SplitsAtUnescapedColon) {
  struct Case {
    const char *text;
    const char *cert;      // expected certificate, none for nullptr
    const char *password;  // expected password after the call (starts as "old")
  } cases[] = {
      {"client.pem:secret", "client.pem", "secret"},
      {"client.pem", "client.pem", "old"},
      {"client.pem:", "client.pem", "old"},
      {"C\\:\\\\dir\\\\c.pem", "C:\\dir\\c.pem", "old"},
      {"a\\:b:pw:with:colons", "a:b", "pw:with:colons"},
      {"dir\\x.pem", "dir\\x.pem", "old"},
      {"ends\\", "ends\\", "old"},
      {"PKCS11:token=a;object=b:pin", "PKCS11:token=a;object=b:pin", "old"},
      {"", nullptr, "old"},
  };
  for (const Case &c : cases) {
    // Both strings come from strdup because split_cert_password releases the ones it replaces with
    // free.
    char *cert = strdup("previous");
    char *password = strdup("old");
    split_cert_password(c.text, &cert, &password);
    if (c.cert) {
      EXPECT_STREQ(cert, c.cert) << c.text;
    } else {
      // Empty text still removes the previous certificate.
      EXPECT_EQ(cert, nullptr) << c.text;
    }
    EXPECT_STREQ(password, c.password) << c.text;
    free(cert);
    free(password);
  }
  EXPECT_TRUE(has_pkcs11_prefix("Pkcs11:x"));
  // The colon belongs to the prefix, so the bare word does not match.
  EXPECT_FALSE(has_pkcs11_prefix("pkcs11"));
  EXPECT_FALSE(has_pkcs11_prefix(nullptr));
}

TEST(Lists, AppendCopies) {
  curl_slist *list = nullptr;
  char text[] = "X-One: 1";
  EXPECT_EQ(append_to_list(&list, text), ARG_OK);
  // Changing the buffer after the call shows that the list holds its own copy and does not point
  // at the caller's text.
  text[0] = 'Y';
  EXPECT_EQ(append_to_list(&list, "X-Two: 2"), ARG_OK);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->data, "X-One: 1");
  ASSERT_NE(list->next, nullptr);
  EXPECT_STREQ(list->next->data, "X-Two: 2");
  curl_slist_free_all(list);
}

// Asking for the same kind again succeeds quietly. A different kind returns 1 and keeps the first
// choice, and the warning names the new request before the one already stored.
TEST_F(ParserTest, RequestKindConflicts) {
  RequestKind current = REQUEST_NONE;
  EXPECT_EQ(set_request_kind(group_, REQUEST_POST, &current), 0);
  EXPECT_EQ(set_request_kind(group_, REQUEST_POST, &current), 0);
  EXPECT_EQ(current, REQUEST_POST);
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(set_request_kind(group_, REQUEST_HEAD, &current), 1);
  EXPECT_EQ(current, REQUEST_POST);
  // Long messages are wrapped, with the prefix repeated on each line and the space at the break
  // kept before the newline.
  EXPECT_EQ(messages(),
            "Warning: You can only select one HTTP request method! You asked for both HEAD \n"
            "Warning: (-I, --head) and POST (-d, --data).\n");
}

// The comparison ignores case, so "post" counts as what a POST request implies. With no kind
// chosen GET is implied, while "PUT" on a GET request is a real change and draws no message.
TEST_F(ParserTest, CustomRequestAdvice) {
  check_custom_request(group_, REQUEST_POST, "post");
  check_custom_request(group_, REQUEST_NONE, nullptr);
  EXPECT_EQ(messages(), "");  // notes only appear with verbose output

  settings_.trace_kind = TRACE_PLAIN;
  check_custom_request(group_, REQUEST_POST, "post");
  check_custom_request(group_, REQUEST_NONE, "GET");
  check_custom_request(group_, REQUEST_GET, "PUT");
  EXPECT_EQ(messages(),
            "Note: Unnecessary use of -X or --request, POST is already inferred.\n"
            "Note: Unnecessary use of -X or --request, GET is already inferred.\n");

  // Back to quiet output: the HEAD warning must appear even without verbose.
  settings_.trace_kind = TRACE_NONE;
  check_custom_request(group_, REQUEST_GET, "HEAD");
  EXPECT_EQ(messages(),
            "Warning: Setting custom HTTP method to HEAD with -X/--request may not work the \n"
            "Warning: way you want. Consider using -I/--head instead.\n");
  // On a HEAD request the method is already implied, so only the note applies, and that is hidden
  // here. Empty output therefore proves that the warning was not chosen.
  check_custom_request(group_, REQUEST_HEAD, "head");
  EXPECT_EQ(messages(), "");
}

}  // namespace
