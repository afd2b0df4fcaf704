// Conversions of option values into what the records store: integers with
// ranges, sizes with units, fractional seconds, offsets, the local port
// range, protocol lists, keywords, certificate names with a password, the
// TLS maximum version; plus the two request-method helpers shared by the
// option handlers and the transfer builder.
//
// Unless stated otherwise a parser prints nothing and leaves its output
// untouched when it fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <curl/curl.h>

#include "foundation/arg_status.h"
#include "foundation/records.h"

// An integer in `base` as strtol reads it (leading white space and a sign
// allowed) that fills the whole text. ARG_NUMBER_TOO_LARGE outside the
// 32-bit range, ARG_BAD_NUMBER when no digit was read or characters follow.
ArgStatus parse_number_text(const char *text, int base, int *value);
// Base 10; no text gives ARG_BAD_NUMBER.
ArgStatus parse_int(const char *text, int *value);
// As parse_int; a negative value gives ARG_NEGATIVE_NUMBER.
ArgStatus parse_non_negative(const char *text, int *value);
// As parse_non_negative; a value above `max` gives ARG_NUMBER_TOO_LARGE.
ArgStatus parse_non_negative_max(const char *text, int max, int *value);
// Base 8 (file modes); no text ARG_BAD_NUMBER, above `max`
// ARG_NUMBER_TOO_LARGE, negative ARG_NEGATIVE_NUMBER.
ArgStatus parse_octal_max(const char *text, int max, int *value);
// Fractional seconds as strtod reads them. Checked in this order: no text
// ARG_BAD_NUMBER; overflow or above `max` ARG_NUMBER_TOO_LARGE; no number,
// "nan" or trailing characters ARG_BAD_NUMBER; negative ARG_NEGATIVE_NUMBER.
ArgStatus parse_seconds(const char *text, double max, double *value);

// Results of parse_offset.
enum : int {
  OFFSET_OK = 0,
  OFFSET_OVERFLOW = 1,  // above 9223372036854775807
  OFFSET_INVALID = 2,   // no digits, or a "-" after the leading white space
};
// Optional leading ASCII white space, then an unsigned integer for strtoll in
// `base`. Stores the value and, when `end` is given, where reading stopped
// (the start of the text when nothing was read). Returns an OFFSET_* code.
int parse_offset(const char *text, int base, int64_t *value, const char **end);
// --continue-at: parse_offset in base 0 filling the whole text. A leading
// "-" gives ARG_NEGATIVE_NUMBER, overflow ARG_NUMBER_TOO_LARGE, anything
// else wrong ARG_BAD_NUMBER.
ArgStatus parse_resume_offset(const char *text, int64_t *value);
// A byte count with an optional unit G, M, K or B (any case), as used by
// --max-filesize ("max-filesize") and --limit-rate ("rate"); `name` appears
// in the warnings. Invalid numbers and unsupported units warn and give
// ARG_BAD_USE; a count that overflows after scaling gives
// ARG_NUMBER_TOO_LARGE.
ArgStatus parse_size(RunSettings *settings, const char *text, const char *name, int64_t *value);
// --local-port: "PORT" or "FIRST-LAST". Sets local_port and
// local_port_range of the group on success; a bad value is ARG_BAD_USE, a
// failed allocation ARG_OUT_OF_MEMORY.
ArgStatus parse_local_port(OptionGroup *group, const char *text);

// --proto, --proto-redir: a comma-separated list of protocol names, each
// with optional modifiers "-" (deny), "=" (set exactly) and "+" (allow).
// Updates *mask piece by piece (earlier pieces stay applied when a later one
// fails). Unknown names warn and are skipped. Returns 0, or 1 for no text,
// no memory or a piece with an invalid leading character.
int parse_protocol_list(OptionGroup *group, unsigned int *mask, const char *text);
// ARG_OK when libcurl lists `name` (any case) among its protocols,
// ARG_PROTOCOL_UNSUPPORTED otherwise, ARG_REQUIRES_PARAMETER for no name.
ArgStatus check_protocol_supported(const char *name);

// Keyword options. Each returns the libcurl value for the word (any case);
// an unknown word warns and gives the default shown.
// "multicwd" 1, "nocwd" 2, "singlecwd" 3; default 1.
int parse_ftp_method(OptionGroup *group, const char *word);
// "passive" 1, "active" 2; default 1.
int parse_ccc_mode(OptionGroup *group, const char *word);
// "none" 0, "policy" 1, "always" 2; default 0.
int parse_delegation(OptionGroup *group, const char *word);
// --tls-max: "default", "1.0", "1.1", "1.2" or "1.3" (case matters) into the
// libcurl maximum-version value. Another word ARG_BAD_USE, none
// ARG_REQUIRES_PARAMETER.
ArgStatus parse_tls_max(int *out, const char *word);

// --cert, --proxy-cert: splits "certificate[:password]" where ":" and "\"
// inside the name are escaped with "\". Replaces *cert (freeing the old one;
// none for an empty text or when memory runs out) and replaces *password
// only when the text carries a non-empty password part. PKCS#11 URIs are
// taken whole.
void split_cert_password(const char *text, char **cert, char **password);
// True when the text starts with "pkcs11:" in any case.
bool has_pkcs11_prefix(const char *text);

// Appends a copy of `text`; ARG_OUT_OF_MEMORY keeps the list as it was.
ArgStatus append_to_list(curl_slist **list, const char *text);

// Records the request kind in *current unless a different kind was already
// chosen, in which case it warns (with the group's settings) and returns 1.
// Returns 0 on success; choosing the same kind twice is fine.
int set_request_kind(OptionGroup *group, RequestKind kind, RequestKind *current);
// Advice about a custom --request method for a request of `kind`: a note
// when the method is what the kind implies anyway, a warning for HEAD.
void check_custom_request(OptionGroup *group, RequestKind kind, const char *method);
