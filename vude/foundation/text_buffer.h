// TextBuffer: a growable NUL-terminated byte buffer with a hard size limit.
// Every operation returns 0 or 27 (CURLE_OUT_OF_MEMORY); a failure leaves
// the buffer empty with its limit unchanged, so it can be reused or freed.
#pragma once

#include <cstddef>

struct TextBuffer {
  char *data;        // owned storage; none until the first successful append
  size_t length;     // bytes of content, not counting the terminating NUL
  size_t allocated;  // bytes of storage obtained so far
  size_t limit;      // the most storage the content may need, NUL included
  bool over_limit;   // the last failure came from `limit`, not from memory
};

// Limits used by the callers.
constexpr size_t kCookieHeaderLimit = 4096;
constexpr size_t kOutputNameLimit = 10240;
constexpr size_t kConfigLineLimit = 102400;
constexpr size_t kTextFileLimit = 268435456;
constexpr size_t kBinaryFileLimit = 1073741824;

void text_init(TextBuffer *buffer, size_t limit);
int text_add(TextBuffer *buffer, const void *bytes, size_t count);
int text_add_string(TextBuffer *buffer, const char *string);
int text_add_format(TextBuffer *buffer, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Empties the content but keeps the storage.
void text_reset(TextBuffer *buffer);
void text_free(TextBuffer *buffer);
// The storage (none if nothing was ever appended). A caller that keeps it
// takes it over and must not call text_free afterwards.
inline char *text_data(const TextBuffer *buffer) { return buffer->data; }
inline size_t text_length(const TextBuffer *buffer) { return buffer->length; }
