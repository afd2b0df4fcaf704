/*
 * Formats messages and writes them with a prefix. The warning, note and error functions pass
 * through print_wrapped, which applies the mute setting and the line width; usage errors go
 * straight to their stream.
 */
#include "foundation/messages.h"

#include <cstring>

#include <curl/curl.h>
#include <curl/mprintf.h>

#include "foundation/ascii.h"
#include "foundation/records.h"

namespace {
constexpr size_t kWidth = 79;
}

// The prefix must be shorter than 79 characters, because the width is computed with unsigned
// subtraction. A message whose formatting fails is dropped.
void print_wrapped(RunSettings *settings, const char *prefix, const char *format,
                   va_list args) {
  if (settings->mute)
    return;
  char *text = curl_mvaprintf(format, args);
  if (!text)
    return;
  FILE *out = settings->error_stream;
  size_t prefix_length = strlen(prefix);
  const char *rest = text;
  size_t n = strlen(text);
  while (n > 0) {
    fputs(prefix, out);
    if (n <= kWidth - prefix_length) {
      fwrite(rest, 1, n, out);
      // No line feed is added after the last piece; the message brings its own.
      break;
    }
    // With the 9 characters of "Warning: " this is index 69, so a line without a blank takes 70
    // characters.
    size_t cut = kWidth - 1 - prefix_length;
    // Searches backwards for the last blank. Stopping at 1 avoids a line holding just a blank and
    // keeps the unsigned index from wrapping.
    for (size_t i = cut; i >= 1; i--) {
      if (is_space_ascii(static_cast<unsigned char>(rest[i]))) {
        cut = i;
        break;
      }
    }
    fwrite(rest, 1, cut + 1, out);
    fputc('\n', out);
    rest += cut + 1;
    n -= cut + 1;
  }
  curl_free(text);
}

void show_warning(RunSettings *settings, const char *format, ...) {
  va_list args;
  va_start(args, format);
  print_wrapped(settings, "Warning: ", format, args);
  va_end(args);
}

void show_note(RunSettings *settings, const char *format, ...) {
  if (settings->trace_kind == TRACE_NONE)
    return;
  va_list args;
  va_start(args, format);
  print_wrapped(settings, "Note: ", format, args);
  va_end(args);
}

void show_error(RunSettings *settings, const char *format, ...) {
  va_list args;
  va_start(args, format);
  print_wrapped(settings, "vude: ", format, args);
  va_end(args);
}

// A null format prints the hint alone.
void show_usage_error(FILE *stream, const char *format, ...) {
  if (format) {
    va_list args;
    va_start(args, format);
    fputs("vude: ", stream);
    curl_mvfprintf(stream, format, args);
    va_end(args);
  }
  fputs("vude: try 'vude --help' for more information\n", stream);
}

bool is_fatal_result(int code) {
  switch (code) {
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FUNCTION_NOT_FOUND:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_UNKNOWN_OPTION:
      return true;
    default:
      return false;
  }
}
