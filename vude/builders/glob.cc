/*
 * Turns one URL pattern with brace sets and bracket ranges into the series of URLs it stands for,
 * and fills #N placeholders in output names from the same state. Parsing cuts the pattern into an
 * ordered array of pieces, where plain text is stored as a set with a single value. Each piece
 * remembers its current value, so producing a URL means joining the current values from left to
 * right and then stepping the pieces like an odometer. Output names read those same current
 * values, so a name has to be filled after its URL is expanded and before the next one is
 * requested. Errors are recorded in the pattern as a text and a position, and printed before the
 * pattern is freed.
 */
#include "builders/glob.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <curl/curl.h>
#include <curl/mprintf.h>

#include "foundation/ascii.h"
#include "foundation/text_buffer.h"

namespace {

// Bracketed text longer than this is never taken for an address literal.
constexpr size_t kAddressLiteralLimit = 127;

// Parser state: the pattern being read and what has been built so far.
struct GlobParser {
  // Borrowed: parse_url_glob allocates it and frees it again when parsing fails.
  GlobPattern *glob;
  const char *pattern;
  const char *cursor;     // character being looked at
  // Starts at 1 and is multiplied by each set or range; literal text leaves it alone.
  uint64_t url_count;     // product of the pattern sizes so far
  int patterns_seen;      // brace and bracket patterns so far
};

// Counts from 1, which leaves position 0 free to mean that an error has no place in the pattern.
size_t position_of(const GlobParser *parser, const char *at) {
  return static_cast<size_t>(at - parser->pattern) + 1;
}

// Stores the pointer without copying, so `text` must outlive the pattern; the callers pass string
// literals.
int fail(GlobParser *parser, const char *text, size_t position) {
  parser->glob->error_text = text;
  parser->glob->error_position = position;
  return CURLE_URL_MALFORMAT;
}

int fail_memory(GlobParser *parser) {
  parser->glob->error_text = "out of memory";
  parser->glob->error_position = 0;
  return CURLE_OUT_OF_MEMORY;
}

// Multiplies the URL count by `values`; false when it no longer fits 32 bits.
bool multiply_count(GlobParser *parser, uint64_t values) {
  // The product cannot wrap 64 bits before the check: the count so far is below 2^32 and the
  // largest range adds a factor of at most 2^32.
  parser->url_count *= values;
  return parser->url_count <= UINT32_MAX;
}

// Adds a copy of the `length` bytes at `text` to a set piece.
int add_element(GlobPiece *piece, const char *text, size_t length) {
  char *copy = static_cast<char *>(malloc(length + 1));
  if (!copy)
    return CURLE_OUT_OF_MEMORY;
  memcpy(copy, text, length);
  copy[length] = 0;
  // The grown array goes into a separate variable because a failed realloc leaves the old one
  // allocated; the piece still owns it and free_url_glob releases it. The count rises after the
  // new element is stored, so it never covers an unset slot.
  char **grown = static_cast<char **>(
      realloc(piece->elements, sizeof(char *) * (static_cast<size_t>(piece->element_count) + 1)));
  if (!grown) {
    free(copy);
    return CURLE_OUT_OF_MEMORY;
  }
  piece->elements = grown;
  piece->elements[piece->element_count++] = copy;
  return CURLE_OK;
}

// True when the bracketed text [start, end] (both brackets included) is an
// address literal such as an IPv6 address that libcurl accepts as a host.
bool is_address_literal(const char *start, const char *end) {
  size_t length = static_cast<size_t>(end - start) + 1;
  // Must come before the copy, since the local buffer holds the limit plus the terminator.
  if (length > kAddressLiteralLimit)
    return false;
  char text[kAddressLiteralLimit + 1];
  memcpy(text, start, length);
  text[length] = 0;
  CURLU *url = curl_url();
  if (!url)
    return false;
  // Guessing the scheme lets a bare host such as "[::1]" parse as a URL. Text like "[1-3]" is no
  // valid address, so it is refused and left to be read as a range.
  bool accepted = curl_url_set(url, CURLUPART_URL, text, CURLU_GUESS_SCHEME) == CURLUE_OK;
  curl_url_cleanup(url);
  return accepted;
}

// Reads literal text up to the end, a '{' or a '[' that starts a range.
int parse_literal(GlobParser *parser, GlobPiece *piece, bool *made_piece) {
  // Needs no bounds checks: no branch below writes more characters than it consumes, and the
  // scratch buffer is as long as the whole pattern.
  char *out = parser->glob->scratch;
  size_t length = 0;
  const char *p = parser->cursor;
  *made_piece = false;
  while (*p && *p != '{') {
    if (*p == ']' || *p == '}')
      return fail(parser, "unmatched close brace/bracket", position_of(parser, p));
    // A backslash escapes just the four bracket and brace characters here; before anything else it
    // is kept as ordinary text. Inside braces it escapes any character.
    if (*p == '\\' && p[1] && strchr("[]{}", p[1])) {
      out[length++] = p[1];
      p += 2;
      continue;
    }
    if (*p == '[') {
      const char *closing = strchr(p, ']');
      if (closing && is_address_literal(p, closing)) {
        size_t n = static_cast<size_t>(closing - p) + 1;
        memcpy(out + length, p, n);
        length += n;
        p = closing + 1;
        continue;
      }
      // An empty pair of brackets is copied as text and does not start a range.
      if (p[1] == ']') {
        out[length++] = '[';
        out[length++] = ']';
        p += 2;
        continue;
      }
      break;
    }
    out[length++] = *p++;
  }
  parser->cursor = p;
  if (length == 0)
    return CURLE_OK;
  piece->kind = GLOB_SET;
  // Literal text gets no number, so #1 refers to the first set or range and a placeholder can
  // never match a literal.
  piece->glob_number = -1;
  if (add_element(piece, out, length))
    return fail_memory(parser);
  *made_piece = true;
  return CURLE_OK;
}

// Reads a brace set; the cursor is at its '{'.
int parse_set(GlobParser *parser, GlobPiece *piece) {
  const char *open = parser->cursor;
  const char *p = open + 1;
  char *out = parser->glob->scratch;
  size_t length = 0;
  piece->kind = GLOB_SET;
  piece->glob_number = parser->patterns_seen++;
  for (;;) {
    char c = *p;
    if (!c)
      return fail(parser, "unmatched brace", position_of(parser, open));
    if (c == '\\' && p[1]) {
      out[length++] = p[1];
      p += 2;
    } else if (c == ',' || c == '}') {
      if (c == '}') {
        // Refuses "{}" alone. An empty value beside a comma is accepted, so "{a,}" yields "a" and
        // an empty text.
        if (p == open + 1)
          return fail(parser, "empty string within braces", position_of(parser, p));
        // The last element has not been added yet, hence the extra one: at the closing brace of
        // "{a,b,c}" two elements are stored and the count is multiplied by 3.
        if (!multiply_count(parser, static_cast<uint64_t>(piece->element_count) + 1))
          return fail(parser, "range overflow", 0);
      }
      if (add_element(piece, out, length))
        return fail_memory(parser);
      length = 0;
      p++;
      if (c == '}')
        break;
    } else if (c == '{' || c == '[') {
      return fail(parser, "nested brace", position_of(parser, p));
    } else if (c == ']') {
      return fail(parser, "unexpected close bracket", position_of(parser, p));
    } else {
      out[length++] = c;
      p++;
    }
  }
  parser->cursor = p;
  return CURLE_OK;
}

// Reads a decimal number that fits 32 bits. Returns the character after it,
// or none when there is no digit or the number is too large.
const char *read_number(const char *p, uint32_t *value) {
  if (!is_digit_ascii(*p))
    return nullptr;
  uint64_t n = 0;
  while (is_digit_ascii(*p)) {
    n = n * 10 + static_cast<uint64_t>(*p - '0');
    // Checked after each digit, so 4294967295 is accepted, 4294967296 is refused, and a long run
    // of digits cannot wrap the 64-bit sum.
    if (n > UINT32_MAX)
      return nullptr;
    p++;
  }
  *value = static_cast<uint32_t>(n);
  return p;
}

// Reads a letter range; the cursor is at its '['.
int parse_letter_range(GlobParser *parser, GlobPiece *piece) {
  const char *start = parser->cursor + 1;
  size_t bad_at = position_of(parser, start);
  piece->kind = GLOB_LETTER_RANGE;
  piece->glob_number = parser->patterns_seen++;
  char first = start[0];
  if (start[1] != '-' || !start[2])
    return fail(parser, "bad range", bad_at);
  char last = start[2];
  const char *p = start + 3;
  uint32_t step = 1;
  if (*p == ':') {
    p = read_number(p + 1, &step);
    if (!p)
      return fail(parser, "bad range", bad_at);
  }
  if (*p != ']')
    return fail(parser, "bad range", bad_at);
  p++;
  // A step too large for int becomes -1, which the validity test then refuses.
  int signed_step = step > INT_MAX ? -1 : static_cast<int>(step);
  int distance = last - first;
  // A range of one letter needs step 1. Otherwise the letters must ascend, lie at most 25 apart
  // and have a step that reaches a second value, so "[A-z]" with its distance of 57 fails.
  bool valid = signed_step > 0 &&
               ((first == last && signed_step == 1) ||
                (first < last && distance <= 25 && signed_step <= distance));
  if (!valid)
    return fail(parser, "bad range", position_of(parser, p));
  piece->first_letter = first;
  piece->last_letter = last;
  piece->current_letter = first;
  piece->step = step;
  parser->cursor = p;
  // "[a-e:2]" has distance 4, so 4 / 2 + 1 = 3 values: a, c and e.
  if (!multiply_count(parser, static_cast<uint64_t>(distance / signed_step) + 1))
    return fail(parser, "range overflow", position_of(parser, p));
  return CURLE_OK;
}

// Reads a number range; the cursor is at its '['.
int parse_number_range(GlobParser *parser, GlobPiece *piece) {
  const char *start = parser->cursor + 1;
  piece->kind = GLOB_NUMBER_RANGE;
  piece->glob_number = parser->patterns_seen++;
  // A leading zero in the first number sets the output width: "[001-100]" gives 001, 002 and so
  // on. Without one, pad_width stays at the zero it was allocated with and nothing is padded.
  if (*start == '0') {
    int digits = 0;
    while (is_digit_ascii(start[digits]))
      digits++;
    piece->pad_width = digits;
  }
  uint32_t first = 0, last = 0, step = 1;
  const char *p = read_number(start, &first);
  if (!p || *p != '-')
    return fail(parser, "bad range", position_of(parser, start));
  p++;
  while (*p == ' ' || *p == '\t')
    p++;
  const char *second = p;
  p = read_number(second, &last);
  if (!p)
    return fail(parser, "bad range", position_of(parser, second));
  // Where a missing ']' is reported: at the step when there is one, otherwise at the second
  // number.
  const char *missing_at = second;
  if (*p == ':') {
    missing_at = p + 1;
    p = read_number(p + 1, &step);
    if (!p)
      return fail(parser, "bad range", position_of(parser, missing_at));
  }
  if (*p != ']')
    return fail(parser, "bad range", position_of(parser, missing_at));
  p++;
  // The order of the tests matters: first < last is settled before the unsigned subtraction, which
  // would wrap for a descending range.
  bool valid = step != 0 && ((first == last && step == 1) || (first < last && step <= last - first));
  if (!valid)
    return fail(parser, "bad range", position_of(parser, p));
  piece->first_number = first;
  piece->last_number = last;
  piece->current_number = first;
  piece->step = step;
  parser->cursor = p;
  // "[1-10:4]" gives 9 / 4 + 1 = 3 values: 1, 5 and 9. The sum is made in 64 bits because the full
  // range from 0 to 4294967295 has 2^32 values.
  if (!multiply_count(parser, static_cast<uint64_t>((last - first) / step) + 1))
    return fail(parser, "range overflow", position_of(parser, p));
  return CURLE_OK;
}

// The character after '[' alone decides the kind of range.
int parse_range(GlobParser *parser, GlobPiece *piece) {
  char c = parser->cursor[1];
  if (is_alpha_ascii(c))
    return parse_letter_range(parser, piece);
  if (is_digit_ascii(c))
    return parse_number_range(parser, piece);
  return fail(parser, "bad range specification", position_of(parser, parser->cursor + 1));
}

int parse_pieces(GlobParser *parser) {
  GlobPattern *glob = parser->glob;
  while (*parser->cursor) {
    // The slot is filled before the limit is checked below, so the array needs room for at least
    // one piece more than kGlobPieceLimit.
    GlobPiece *piece = &glob->pieces[glob->piece_count];
    int result;
    if (*parser->cursor == '{') {
      result = parse_set(parser, piece);
    } else if (*parser->cursor == '[') {
      result = parse_range(parser, piece);
    } else {
      bool made_piece = false;
      result = parse_literal(parser, piece, &made_piece);
      if (!result && !made_piece)
        continue;  // a range follows at once
    }
    // A piece that failed half-way still owns what it collected.
    glob->piece_count++;
    if (result)
      return result;
    if (glob->piece_count > kGlobPieceLimit)
      return fail(parser, "too many globs", position_of(parser, parser->cursor));
  }
  return CURLE_OK;
}

// A null stream silences the message; the caller still gets the code.
void report_error(FILE *stream, int code, const GlobPattern *glob, const char *pattern) {
  if (!stream)
    return;
  char text[512];
  const char *message = glob->error_text ? glob->error_text : "out of memory";
  if (glob->error_position) {
    // The padded empty string puts the caret under the faulty character: position 5 prints four
    // spaces and then '^'.
    curl_msnprintf(text, sizeof text, "%s in URL position %zu:\n%s\n%*s^", message,
                   glob->error_position, pattern, static_cast<int>(glob->error_position - 1), "");
    message = text;
  }
  curl_mfprintf(stream, "vude: (%d) %s\n", code, message);
}

// The text of the current value of `piece`, in `area` for the ranges.
const char *current_text(const GlobPiece *piece, char (&area)[18]) {
  if (piece->kind == GLOB_SET)
    return piece->elements[piece->current_element];
  if (piece->kind == GLOB_LETTER_RANGE) {
    area[0] = piece->current_letter;
    area[1] = 0;
    return area;
  }
  // The number zero-padded to pad_width and cut to the area, written by
  // hand: this runs for every URL and every output name, and the printf
  // engine costs several times more.
  unsigned long number = static_cast<unsigned long>(piece->current_number);
  // Three decimal digits per byte are enough for any unsigned value.
  char digits[3 * sizeof number];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number);
  size_t length = 0;
  // The digits were collected lowest first, so the zeros go out before them and the digits follow
  // in reverse: 7 with a width of 3 gives two zeros and then "7".
  for (int pad = piece->pad_width - count; pad > 0 && length < sizeof area - 1; pad--)
    area[length++] = '0';
  while (count > 0 && length < sizeof area - 1)
    area[length++] = digits[--count];
  area[length] = 0;
  return area;
}

// Moves to the next combination; false when every one has been produced.
bool advance(GlobPattern *glob) {
  // The rightmost piece moves fastest, and a piece that wraps to its first value passes the step
  // to its left neighbour: "[1-2]{a,b}" gives 1a, 1b, 2a, 2b. A literal has one element, so it
  // wraps at once and just passes the step on.
  for (int i = glob->piece_count - 1; i >= 0; i--) {
    GlobPiece *piece = &glob->pieces[i];
    bool wrapped = false;
    switch (piece->kind) {
      case GLOB_SET:
        if (++piece->current_element >= piece->element_count) {
          piece->current_element = 0;
          wrapped = true;
        }
        break;
      case GLOB_LETTER_RANGE: {
        int next = piece->current_letter + static_cast<int>(piece->step);
        if (next > piece->last_letter) {
          next = piece->first_letter;
          wrapped = true;
        }
        piece->current_letter = static_cast<char>(next);
        break;
      }
      case GLOB_NUMBER_RANGE: {
        // Added in 64 bits, because a range ending near 4294967295 would wrap in 32 bits and never
        // pass its last number.
        uint64_t next = static_cast<uint64_t>(piece->current_number) + piece->step;
        if (next > piece->last_number) {
          next = piece->first_number;
          wrapped = true;
        }
        piece->current_number = static_cast<uint32_t>(next);
        break;
      }
    }
    if (!wrapped)
      return true;
  }
  return false;
}

}  // namespace

int parse_url_glob(GlobPattern **glob_out, const char *pattern, uint32_t *url_count,
                   FILE *error_stream) {
  *glob_out = nullptr;
  *url_count = 1;
  // The zeroed memory is relied upon: element counts, current elements, padding widths and the
  // started flag all begin at 0.
  GlobPattern *glob = static_cast<GlobPattern *>(calloc(1, sizeof(GlobPattern)));
  size_t length = strlen(pattern);
  char *scratch = glob ? static_cast<char *>(malloc(length + 1)) : nullptr;
  if (!scratch) {
    free(glob);
    if (error_stream)
      curl_mfprintf(error_stream, "vude: (%d) %s\n", CURLE_OUT_OF_MEMORY, "out of memory");
    return CURLE_OUT_OF_MEMORY;
  }
  glob->pattern_length = length;
  glob->scratch = scratch;
  GlobParser parser = {glob, pattern, pattern, 1, 0};
  int result = parse_pieces(&parser);
  if (result) {
    // Has to precede the free, since the error text and position live in the pattern.
    report_error(error_stream, result, glob, pattern);
    free_url_glob(glob);
    return result;
  }
  *url_count = static_cast<uint32_t>(parser.url_count);
  *glob_out = glob;
  return CURLE_OK;
}

// Success with no URL marks the end, and the caller must stop there: the final step has put the
// pieces back to their first values, so a further call would carry on from the second combination.
// The caller frees each returned URL.
int expand_next_url(char **url, GlobPattern *glob) {
  *url = nullptr;
  if (!glob->started)
    glob->started = true;
  else if (!advance(glob))
    return CURLE_OK;
  // The parser's buffer can be reused because set elements were copied out of it. The text is cut
  // if it would exceed the pattern's length.
  char *out = glob->scratch;
  size_t room = glob->pattern_length + 1;
  size_t length = 0;
  for (int i = 0; i < glob->piece_count; i++) {
    const GlobPiece *piece = &glob->pieces[i];
    char area[18];
    const char *text = current_text(piece, area);
    size_t n = strlen(text);
    if (n >= room - length)
      n = room - length - 1;
    memcpy(out + length, text, n);
    length += n;
  }
  out[length] = 0;
  *url = strdup(out);
  return *url ? CURLE_OK : CURLE_OUT_OF_MEMORY;
}

int fill_output_name(char **name, const char *template_text, GlobPattern *glob) {
  *name = nullptr;
  TextBuffer out;
  text_init(&out, kOutputNameLimit);
  const char *p = template_text;
  while (*p) {
    int result = CURLE_OK;
    if (*p == '#' && is_digit_ascii(p[1])) {
      const char *digits = p + 1;
      char *after = nullptr;
      // Takes all the digits, so "#12" means pattern 12 and not pattern 1 followed by "2".
      unsigned long number = strtoul(digits, &after, 10);
      const GlobPiece *found = nullptr;
      // Intended: N must be below the number of pieces, literal text
      // included, so a URL made of patterns only leaves its last #N as it is.
      if (number >= 1 && number < static_cast<unsigned long>(glob->piece_count)) {
        for (int i = 0; i < glob->piece_count && !found; i++)
          if (glob->pieces[i].glob_number == static_cast<int>(number - 1))
            found = &glob->pieces[i];
      }
      if (found) {
        char area[18];
        result = text_add_string(&out, current_text(found, area));
        p = after;
      } else {
        // Adds just the '#'; the digits after it are copied as plain text by the next rounds.
        result = text_add(&out, "#", 1);
        p++;
      }
    } else {
      result = text_add(&out, p, 1);
      p++;
    }
    if (result) {
      static_assert(kOutputNameLimit == 10240, "the message names the limit");
      // Set for the length limit alone, so that the caller can find a specific message in the
      // pattern.
      if (out.over_limit)
        glob->error_text = "Output file name longer than 10239 bytes";
      text_free(&out);
      return result;
    }
  }
  *name = text_data(&out) ? text_data(&out) : strdup("");
  return *name ? CURLE_OK : CURLE_OUT_OF_MEMORY;
}

// Also takes a pattern whose parsing stopped half-way, because parse_pieces counts a failed piece
// before it returns.
void free_url_glob(GlobPattern *glob) {
  if (!glob)
    return;
  for (int i = 0; i < glob->piece_count && i < kGlobPieceSlots; i++) {
    GlobPiece *piece = &glob->pieces[i];
    for (int e = 0; e < piece->element_count; e++)
      free(piece->elements[e]);
    free(piece->elements);
  }
  free(glob->scratch);
  free(glob);
}
