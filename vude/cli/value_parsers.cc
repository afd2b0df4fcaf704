/*
 * Converts option text into numbers, masks, list entries and strings for the option records. The
 * integer parsers are layered: parse_number_text does the reading, and the range-limited ones add
 * checks on a local variable so that the caller's output changes only on success. Offsets and
 * sizes share parse_offset, which also reports where reading stopped so that callers can judge the
 * rest. Keyword parsers search small tables and fall back with a warning, whereas most numeric
 * parsers leave reporting to their caller through the status.
 */
#include "cli/value_parsers.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/ascii.h"
#include "foundation/library_info.h"
#include "foundation/messages.h"

namespace {

// The CURLPROTO_* bits --proto and --proto-redir give `name` (any case);
// false for a name they do not accept.
bool protocol_option_bits(const char *name, unsigned int *bits) {
  if (curl_strequal(name, "all")) {
    *bits = static_cast<unsigned int>(CURLPROTO_ALL);
    return true;
  }
  // A protocol may be in the table and still be refused: rows without proto_option are treated
  // like unknown names.
  const ProtocolBit *row = find_protocol(name);
  if (!row || !row->proto_option)
    return false;
  *bits = row->bit;
  return true;
}

// One row of a keyword table. keyword_value takes the table by reference, so its length is deduced
// and a new row needs no other change.
struct Keyword {
  const char *word;
  int value;
};

// The value of `word` (any case) in `table`; an unknown word shows
// `warning` with the word and gives `fallback`.
template <size_t N>
int keyword_value(OptionGroup *group, const Keyword (&table)[N], const char *word,
                  const char *warning, int fallback) {
  for (const Keyword &row : table)
    if (word && curl_strequal(row.word, word))
      return row.value;
  show_warning(group->settings, warning, word);
  return fallback;
}

const Keyword kFtpMethods[] = {
    {"multicwd", CURLFTPMETHOD_MULTICWD},
    {"nocwd", CURLFTPMETHOD_NOCWD},
    {"singlecwd", CURLFTPMETHOD_SINGLECWD},
};
const Keyword kCccModes[] = {
    {"passive", CURLFTPSSL_CCC_PASSIVE},
    {"active", CURLFTPSSL_CCC_ACTIVE},
};
const Keyword kDelegations[] = {
    {"none", CURLGSSAPI_DELEGATION_NONE},
    {"policy", static_cast<int>(CURLGSSAPI_DELEGATION_POLICY_FLAG)},
    {"always", static_cast<int>(CURLGSSAPI_DELEGATION_FLAG)},
};

}  // namespace

// Reading into a long long lets 2147483648 be seen as out of range instead of being cut down to an
// int. Range is tested before trailing text, so "2147483648x" is too large rather than a bad
// number.
ArgStatus parse_number_text(const char *text, int base, int *value) {
  if (!text)
    return ARG_BAD_NUMBER;
  char *end = nullptr;
  // strtoll leaves errno alone on success, so a stale ERANGE from an earlier call would otherwise
  // look like an overflow.
  errno = 0;
  long long number = strtoll(text, &end, base);
  if (errno == ERANGE || number > INT_MAX || number < INT_MIN)
    return ARG_NUMBER_TOO_LARGE;
  // `end == text` catches text without digits, such as "" or "x"; `*end` catches leftovers, as in
  // "12ab".
  if (end == text || *end)
    return ARG_BAD_NUMBER;
  *value = static_cast<int>(number);
  return ARG_OK;
}

ArgStatus parse_int(const char *text, int *value) { return parse_number_text(text, 10, value); }

ArgStatus parse_non_negative(const char *text, int *value) {
  int number = 0;
  ArgStatus status = parse_int(text, &number);
  if (status != ARG_OK)
    return status;
  if (number < 0)
    return ARG_NEGATIVE_NUMBER;
  *value = number;
  return ARG_OK;
}

ArgStatus parse_non_negative_max(const char *text, int max, int *value) {
  int number = 0;
  ArgStatus status = parse_non_negative(text, &number);
  if (status != ARG_OK)
    return status;
  if (number > max)
    return ARG_NUMBER_TOO_LARGE;
  *value = number;
  return ARG_OK;
}

// Digits are octal whatever the prefix: "644" gives 420, and "8" has no octal digit and so is a
// bad number.
ArgStatus parse_octal_max(const char *text, int max, int *value) {
  int number = 0;
  ArgStatus status = parse_number_text(text, 8, &number);
  if (status != ARG_OK)
    return status;
  if (number > max)
    return ARG_NUMBER_TOO_LARGE;
  if (number < 0)
    return ARG_NEGATIVE_NUMBER;
  *value = number;
  return ARG_OK;
}

ArgStatus parse_seconds(const char *text, double max, double *value) {
  if (!text)
    return ARG_BAD_NUMBER;
  char *end = nullptr;
  errno = 0;
  double number = strtod(text, &end);
  // strtod may also set ERANGE on underflow. Comparing with HUGE_VAL singles out overflow, so a
  // tiny value such as "1e-999" is not refused as too large.
  if (errno == ERANGE && std::fabs(number) == HUGE_VAL)
    return ARG_NUMBER_TOO_LARGE;
  // A NaN compares false here and therefore falls through to the isnan test below.
  if (number > max)
    return ARG_NUMBER_TOO_LARGE;
  // "nan" reads as a number but is no duration; refuse it like any other
  // non-number so that no time-out ever becomes NaN.
  if (end == text || *end || std::isnan(number))
    return ARG_BAD_NUMBER;
  if (number < 0)
    return ARG_NEGATIVE_NUMBER;
  *value = number;
  return ARG_OK;
}

// strtoll would skip white space and accept a minus sign by itself, so the spaces are skipped by
// hand first to find the "-" in " -5". With negatives gone, ERANGE can only mean a value above the
// maximum. `*value` is written only on OFFSET_OK, and `*end` is preset so that the invalid results
// leave it at the start of the text.
int parse_offset(const char *text, int base, int64_t *value, const char **end) {
  if (end)
    *end = text;
  if (!text)
    return OFFSET_INVALID;
  const char *start = text;
  while (is_space_ascii(static_cast<unsigned char>(*start)))
    start++;
  if (*start == '-')
    return OFFSET_INVALID;
  char *stop = nullptr;
  errno = 0;
  long long number = strtoll(start, &stop, base);
  if (errno == ERANGE) {
    if (end)
      *end = stop;
    return OFFSET_OVERFLOW;
  }
  if (stop == start)
    return OFFSET_INVALID;
  *value = number;
  if (end)
    *end = stop;
  return OFFSET_OK;
}

// Base 0 lets the prefix choose the radix: "0x400" is 1024 and "010" is 8. Only a "-" in the very
// first position gets the negative status; " -5" ends as a bad number.
ArgStatus parse_resume_offset(const char *text, int64_t *value) {
  if (text && text[0] == '-')
    return ARG_NEGATIVE_NUMBER;
  int64_t number = 0;
  const char *end = nullptr;
  int status = parse_offset(text, 0, &number, &end);
  if (status == OFFSET_OVERFLOW)
    return ARG_NUMBER_TOO_LARGE;
  // The order matters: for null text `end` is null too, and the failed status keeps it from being
  // dereferenced.
  if (status != OFFSET_OK || *end)
    return ARG_BAD_NUMBER;
  *value = number;
  return ARG_OK;
}

// The number is read in base 0 and the unit becomes a left shift, so "10k" is 10 << 10 = 10240 and
// "010k" is 8 << 10 = 8192. parse_offset yields no negative count, which the shift relies on.
ArgStatus parse_size(RunSettings *settings, const char *text, const char *name, int64_t *value) {
  int64_t number = 0;
  const char *unit = nullptr;
  if (parse_offset(text, 0, &number, &unit) != OFFSET_OK) {
    show_warning(settings, "invalid number specified for %s\n", name);
    return ARG_BAD_USE;
  }
  // At most one character may follow the number, so "1kB" fails here, and so does "1 k", whose
  // space counts as a character.
  if (unit[0] && unit[1]) {
    show_warning(settings, "unsupported %s unit. Use G, M, K or B!\n", name);
    return ARG_BAD_USE;
  }
  int shift = 0;
  switch (unit[0]) {
    case 'G':
    case 'g':
      shift = 30;
      break;
    case 'M':
    case 'm':
      shift = 20;
      break;
    case 'K':
    case 'k':
      shift = 10;
      break;
    case 'B':
    case 'b':
    case 0:
      break;
    default:
      show_warning(settings, "unsupported %s unit. Use G, M, K or B!\n", name);
      return ARG_BAD_USE;
  }
  // The largest count that still fits after scaling: 2^(63 - shift) - 1.
  if (number > (INT64_MAX >> shift))
    return ARG_NUMBER_TOO_LARGE;
  *value = number << shift;
  return ARG_OK;
}

// Leading digits form the first port, and sscanf looks for a dash and a second port after them.
// Without digits the first text is empty and fails to parse. Both ports are checked before the
// group is touched.
ArgStatus parse_local_port(OptionGroup *group, const char *text) {
  if (!text)
    return ARG_BAD_USE;
  size_t digits = 0;
  while (is_digit_ascii(static_cast<unsigned char>(text[digits])))
    digits++;
  // Six characters plus the terminator, matching the %6s below. Six are enough to show that a
  // five-digit port has been exceeded.
  char last_text[7] = "";
  int fields = 0;
  if (text[digits])
    fields = sscanf(text + digits, " - %6s", last_text);
  char *first_text = strndup(text, digits);
  if (!first_text)
    return ARG_OUT_OF_MEMORY;
  int first = 0;
  ArgStatus status = parse_non_negative(first_text, &first);
  free(first_text);
  if (status != ARG_OK || first > 65535)
    return ARG_BAD_USE;
  int range = 1;
  // Zero means no dash followed, as in "8080x", where the tail is ignored. "1024-" gives EOF,
  // which is not zero, so the empty second port is parsed and refused.
  if (fields != 0) {
    int last = 0;
    if (parse_non_negative(last_text, &last) != ARG_OK || last > 65535)
      return ARG_BAD_USE;
    // Both ends count: 1024-1030 gives 7. A reversed pair gives zero or less.
    range = last - first + 1;
    if (range <= 0)
      return ARG_BAD_USE;
  }
  group->local_port = first;
  group->local_port_range = range;
  return ARG_OK;
}

// strtok_r writes into its input, hence the copy. It also skips empty pieces, so a doubled comma
// is harmless.
int parse_protocol_list(OptionGroup *group, unsigned int *mask, const char *text) {
  if (!text)
    return 1;
  char *copy = strdup(text);
  if (!copy)
    return 1;
  enum { ALLOW, DENY, SET };
  int result = 0;
  char *save = nullptr;
  for (char *piece = strtok_r(copy, ",", &save); piece; piece = strtok_r(nullptr, ",", &save)) {
    int action = ALLOW;
    // The last modifier wins, so "+-=HTTP" sets the mask. The terminator is not alphanumeric
    // either, so a piece of modifiers alone, such as "+", reaches the error branch and the loop
    // cannot run past the end.
    while (!is_alnum_ascii(static_cast<unsigned char>(*piece))) {
      if (*piece == '-')
        action = DENY;
      else if (*piece == '=')
        action = SET;
      else if (*piece == '+')
        action = ALLOW;
      else {
        result = 1;
        break;
      }
      piece++;
    }
    if (result)
      break;
    unsigned int bits = 0;
    bool found = protocol_option_bits(piece, &bits);
    if (found) {
      if (action == DENY)
        *mask &= ~bits;
      else if (action == SET)
        *mask = bits;
      else
        *mask |= bits;
    } else {
      // "=foo" asks for exactly one protocol, so an unknown name leaves nothing allowed instead of
      // the earlier, wider set.
      if (action == SET)
        *mask = 0;
      show_warning(group->settings, "unrecognized protocol '%s'\n", piece);
    }
  }
  free(copy);
  return result;
}

ArgStatus check_protocol_supported(const char *name) {
  if (!name)
    return ARG_REQUIRES_PARAMETER;
  // Without library information no name counts as supported. The protocol array ends with a null
  // pointer.
  if (library_info && library_info->protocols) {
    for (const char *const *protocol = library_info->protocols; *protocol; protocol++)
      if (curl_strequal(*protocol, name))
        return ARG_OK;
  }
  return ARG_PROTOCOL_UNSUPPORTED;
}

int parse_ftp_method(OptionGroup *group, const char *word) {
  return keyword_value(group, kFtpMethods, word,
                       "unrecognized ftp file method '%s', using default\n",
                       CURLFTPMETHOD_MULTICWD);
}

int parse_ccc_mode(OptionGroup *group, const char *word) {
  return keyword_value(group, kCccModes, word, "unrecognized ftp CCC method '%s', using default\n",
                       CURLFTPSSL_CCC_PASSIVE);
}

int parse_delegation(OptionGroup *group, const char *word) {
  return keyword_value(group, kDelegations, word,
                       "unrecognized delegation method '%s', using none\n",
                       CURLGSSAPI_DELEGATION_NONE);
}

ArgStatus parse_tls_max(int *out, const char *word) {
  static const struct {
    const char *word;
    long value;
  } kVersions[] = {
      {"default", CURL_SSLVERSION_MAX_DEFAULT}, {"1.0", CURL_SSLVERSION_MAX_TLSv1_0},
      {"1.1", CURL_SSLVERSION_MAX_TLSv1_1},     {"1.2", CURL_SSLVERSION_MAX_TLSv1_2},
      {"1.3", CURL_SSLVERSION_MAX_TLSv1_3},
  };
  if (!word)
    return ARG_REQUIRES_PARAMETER;
  for (const auto &row : kVersions) {
    if (strcmp(row.word, word) == 0) {
      *out = static_cast<int>(row.value);
      return ARG_OK;
    }
  }
  return ARG_BAD_USE;
}

bool has_pkcs11_prefix(const char *text) { return text && curl_strnequal(text, "pkcs11:", 7); }

// `text` must not point into `*cert`, which is freed before the text is read. The copying loop
// stops at the first unescaped colon, so "a\:b:pw:x" gives the name "a:b" and the password "pw:x",
// whose own colons and backslashes are kept as they are.
void split_cert_password(const char *text, char **cert, char **password) {
  free(*cert);
  *cert = nullptr;
  if (!text || !*text)
    return;
  if (has_pkcs11_prefix(text) || (!strchr(text, ':') && !strchr(text, '\\'))) {
    *cert = strdup(text);
    return;
  }
  // The name never outgrows the text, since no step writes more characters than it reads.
  char *name = static_cast<char *>(malloc(strlen(text) + 1));
  if (!name)
    return;
  char *out = name;
  const char *p = text;
  const char *secret = nullptr;
  while (*p) {
    if (*p == '\\') {
      // Only an escaped colon or backslash loses its backslash. Before another character it stays,
      // so "dir\x.pem" is unchanged.
      if (p[1] == ':' || p[1] == '\\') {
        *out++ = p[1];
        p += 2;
      } else if (!p[1]) {
        *out++ = '\\';
        p++;
      } else {
        *out++ = p[0];
        *out++ = p[1];
        p += 2;
      }
    } else if (*p == ':') {
      if (p[1])
        secret = p + 1;
      break;
    } else {
      *out++ = *p++;
    }
  }
  *out = 0;
  if (secret) {
    char *copy = strdup(secret);
    // The certificate stays null here and the old password is kept, so a name is not stored
    // without the password given with it.
    if (!copy) {
      free(name);
      return;
    }
    free(*password);
    *password = copy;
  }
  *cert = name;
}

// curl_slist_append copies the text and starts a new list when given null. Its result is stored
// only on success, because a null would lose the existing list.
ArgStatus append_to_list(curl_slist **list, const char *text) {
  curl_slist *grown = curl_slist_append(*list, text);
  if (!grown)
    return ARG_OUT_OF_MEMORY;
  *list = grown;
  return ARG_OK;
}

// `kind` and `*current` index kRequestKindNames, so a new RequestKind needs an entry there and in
// kRequestKindMethods.
int set_request_kind(OptionGroup *group, RequestKind kind, RequestKind *current) {
  if (*current != REQUEST_NONE && *current != kind) {
    show_warning(group->settings,
                 "You can only select one HTTP request method! You asked for both %s and %s.\n",
                 kRequestKindNames[kind], kRequestKindNames[*current]);
    return 1;
  }
  *current = kind;
  return 0;
}

void check_custom_request(OptionGroup *group, RequestKind kind, const char *method) {
  if (!method)
    return;
  const char *inferred = kRequestKindMethods[kind];
  // Tested first so that "head" on a HEAD request gets the note, not the warning.
  if (curl_strequal(method, inferred))
    show_note(group->settings, "Unnecessary use of -X or --request, %s is already inferred.\n",
              inferred);
  else if (curl_strequal(method, "head"))
    show_warning(group->settings,
                 "Setting custom HTTP method to HEAD with -X/--request may not work the way you "
                 "want. Consider using -I/--head instead.\n");
}
