/*
 * Both readers collect a stream piece by piece in a size-limited TextBuffer and hand its memory to
 * the caller. The output is cleared first, so it stays null on an early return. The stream is left
 * open for the caller to close.
 */
#include "foundation/file_readers.h"

#include <cstring>

#include <curl/curl.h>

#include "foundation/text_buffer.h"

ArgStatus read_text_file(FILE *stream, char **text) {
  *text = nullptr;
  if (!stream)
    return ARG_OK;
  TextBuffer buffer;
  text_init(&buffer, kTextFileLimit);
  char piece[256];
  while (fgets(piece, sizeof piece, stream)) {
    // Cuts at the first carriage return, so "three\rlost\n" adds just "three".
    size_t length = strcspn(piece, "\r");
    piece[length] = 0;
    length = strcspn(piece, "\n");
    if (text_add(&buffer, piece, length) != CURLE_OK)
      return ARG_OUT_OF_MEMORY;
  }
  *text = text_data(&buffer);
  return ARG_OK;
}

ArgStatus read_binary_file(FILE *stream, char **bytes, size_t *size) {
  *bytes = nullptr;
  *size = 0;
  if (!stream)
    return ARG_OK;
  TextBuffer buffer;
  text_init(&buffer, kBinaryFileLimit);
  char chunk[4096];
  size_t count;
  while ((count = fread(chunk, 1, sizeof chunk, stream)) > 0) {
    if (text_add(&buffer, chunk, count) != CURLE_OK)
      return ARG_OUT_OF_MEMORY;
  }
  *bytes = text_data(&buffer);
  *size = text_length(&buffer);
  return ARG_OK;
}
