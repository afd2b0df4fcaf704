/*
 * Implements the growable byte buffer. The string and format variants both end in text_add, the
 * one place that checks the limit, grows the storage and writes the terminator. text_init must
 * come first, since text_add reads the length, size and limit it sets.
 */
#include "foundation/text_buffer.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <curl/curl.h>
#include <curl/mprintf.h>

void text_init(TextBuffer *buffer, size_t limit) {
  buffer->data = nullptr;
  buffer->length = 0;
  buffer->allocated = 0;
  buffer->limit = limit;
  buffer->over_limit = false;
}

void text_free(TextBuffer *buffer) {
  free(buffer->data);
  buffer->data = nullptr;
  buffer->length = 0;
  buffer->allocated = 0;
}

void text_reset(TextBuffer *buffer) {
  // Before the first append there is no storage to terminate.
  if (buffer->data)
    buffer->data[0] = 0;
  buffer->length = 0;
}

int text_add(TextBuffer *buffer, const void *bytes, size_t count) {
  size_t needed = buffer->length + count + 1;
  // The first test catches a sum that wrapped around. The second counts the terminator: with a
  // limit of 10, nine bytes need 10 and pass, a tenth needs 11 and fails.
  if (needed < count || needed > buffer->limit) {
    text_free(buffer);
    buffer->over_limit = true;
    return CURLE_OUT_OF_MEMORY;
  }
  size_t size = buffer->allocated;
  if (size == 0) {
    size = needed > 31 ? needed : 32;
  } else {
    // Holding 5 bytes in 32 and adding 40 needs 46, so the size doubles once to 64. The limit
    // bounds the content, so the storage itself may grow past it.
    while (size < needed)
      size *= 2;
  }
  if (size != buffer->allocated || !buffer->data) {
    char *grown = static_cast<char *>(realloc(buffer->data, size));
    // A failed realloc leaves the old block allocated, so it still has to be released here.
    if (!grown) {
      text_free(buffer);
      buffer->over_limit = false;
      return CURLE_OUT_OF_MEMORY;
    }
    buffer->data = grown;
    buffer->allocated = size;
  }
  // With a count of zero, bytes is not read, but the terminator below is still written, so an
  // empty append yields "".
  if (count)
    memcpy(buffer->data + buffer->length, bytes, count);
  buffer->length += count;
  buffer->data[buffer->length] = 0;
  return CURLE_OK;
}

int text_add_string(TextBuffer *buffer, const char *string) {
  return text_add(buffer, string, strlen(string));
}

int text_add_format(TextBuffer *buffer, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *formatted = curl_mvaprintf(format, args);
  va_end(args);
  if (!formatted) {
    text_free(buffer);
    return CURLE_OUT_OF_MEMORY;
  }
  int result = text_add_string(buffer, formatted);
  curl_free(formatted);
  return result;
}
