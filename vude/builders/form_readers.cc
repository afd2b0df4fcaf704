/*
 * Supplies libcurl with the content of form parts while the form is being sent, from memory, from
 * standard input or from an open file. The stdin callbacks keep their place in the FormPart: a
 * read advances position, a seek sets it, and the next read goes on from there. The file callbacks
 * keep no place of their own and rely on the FILE.
 */
#include "builders/form_readers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/types.h>

#include "builders/form_parser.h"
#include "foundation/messages.h"

size_t on_stdin_part_read(char *buffer, size_t size, size_t count, void *data) {
  FormPart *part = static_cast<FormPart *>(data);
  size_t wanted = size * count;
  if (part->size >= 0) {
    if (part->position >= part->size)
      return 0;
    // With size 10 and position 8, a request for 8 bytes is cut to 2, and the call after that
    // returns 0, which ends the part.
    int64_t left = part->size - part->position;
    if (static_cast<uint64_t>(left) < wanted)
      wanted = static_cast<size_t>(left);
  }
  if (!wanted)
    return 0;
  size_t delivered;
  if (part->data) {
    memcpy(buffer, part->data + part->position, wanted);
    delivered = wanted;
  } else {
    // A regular file may have been moved by another reader of standard
    // input since this part last read it: go back to where the part is.
    if (part->size >= 0) {
      off_t wanted_at = static_cast<off_t>(part->input_offset + part->position);
      if (ftello(stdin) != wanted_at)
        fseeko(stdin, wanted_at, SEEK_SET);
    }
    delivered = fread(buffer, 1, wanted, stdin);
    if (ferror(stdin)) {
      if (part->settings) {
        show_warning(part->settings, "stdin: %s\n", strerror(errno));
        // Without settings, a later failing read of this part prints no second warning.
        part->settings = nullptr;
      }
      return CURL_READFUNC_ABORT;
    }
  }
  part->position += static_cast<int64_t>(delivered);
  return delivered;
}

int on_stdin_part_seek(void *data, curl_off_t offset, int origin) {
  FormPart *part = static_cast<FormPart *>(data);
  int64_t base = 0;
  if (origin == SEEK_CUR)
    base = part->position;
  else if (origin == SEEK_END)
    base = part->size;
  int64_t position = base + offset;
  if (position < 0)
    return CURL_SEEKFUNC_CANTSEEK;
  // The stream moves before position is stored, so a refused seek leaves position as it was.
  if (!part->data &&
      fseeko(stdin, static_cast<off_t>(part->input_offset + position), SEEK_SET) != 0)
    return CURL_SEEKFUNC_CANTSEEK;
  part->position = position;
  return CURL_SEEKFUNC_OK;
}

size_t on_file_part_read(char *buffer, size_t size, size_t count, void *data) {
  FILE *file = static_cast<FILE *>(data);
  size_t got = fread(buffer, 1, size * count, file);
  // A short part must not go out as if it were the whole file.
  if (got == 0 && ferror(file))
    return CURL_READFUNC_ABORT;
  return got;
}

int on_file_part_seek(void *data, curl_off_t offset, int origin) {
  FILE *file = static_cast<FILE *>(data);
  return fseeko(file, static_cast<off_t>(offset), origin) ? CURL_SEEKFUNC_CANTSEEK
                                                          : CURL_SEEKFUNC_OK;
}

void close_file_part(void *data) { fclose(static_cast<FILE *>(data)); }
