// Request data: the -d family, whose pieces are joined with "&" into one
// body, and the multipart form options.
#include <cstdlib>
#include <cstring>

#include "builders/form_parser.h"
#include "cli/options_common.h"
#include "cli/value_parsers.h"
#include "foundation/file_readers.h"
#include "foundation/messages.h"

namespace {

// How a -d style option treats its value.
enum DataForm {
  DATA_TEXT,    // -d, --data, --data-ascii: "@FILE" read as text lines
  DATA_BINARY,  // --data-binary: "@FILE" read byte for byte
  DATA_RAW,     // --data-raw: "@" has no meaning
};

// Adds `piece` (owned, `size` bytes plus a NUL) to the group's data, after
// an "&" when there is data already. Takes the piece over in every case.
ArgStatus join_post_data(OptionGroup *group, char *piece, size_t size) {
  if (!group->post_data) {
    group->post_data = piece;
    group->post_data_size = static_cast<int64_t>(size);
    return ARG_OK;
  }
  size_t old_size = static_cast<size_t>(group->post_data_size);
  char *joined = static_cast<char *>(malloc(old_size + size + 2));
  if (!joined) {
    free(group->post_data);
    free(piece);
    group->post_data = nullptr;
    group->post_data_size = -1;
    return ARG_OUT_OF_MEMORY;
  }
  memcpy(joined, group->post_data, old_size);
  joined[old_size] = '&';
  memcpy(joined + old_size + 1, piece, size);
  joined[old_size + size + 1] = '\0';
  free(group->post_data);
  free(piece);
  group->post_data = joined;
  group->post_data_size = static_cast<int64_t>(old_size + size + 1);
  return ARG_OK;
}

// A heap copy of the first `size` bytes of `bytes` with a NUL after them.
char *copy_bytes(const char *bytes, size_t size) {
  char *copy = static_cast<char *>(malloc(size + 1));
  if (copy) {
    memcpy(copy, bytes, size);
    copy[size] = '\0';
  }
  return copy;
}

ArgStatus add_data(const char *value, DataForm form, RunSettings *settings,
                   OptionGroup *group) {
  char *piece = nullptr;
  size_t size = 0;
  if (form != DATA_RAW && value[0] == '@') {
    const char *name = value + 1;
    FILE *file = open_value_file(name, "rb");
    if (!file)
      show_warning(settings, "Couldn't read data from file \"%s\", this makes an empty POST.\n",
                   name);
    ArgStatus status;
    if (form == DATA_BINARY) {
      status = read_binary_file(file, &piece, &size);
    } else {
      status = read_text_file(file, &piece);
      size = piece ? strlen(piece) : 0;
    }
    finish_value_file(file, name, settings, group);
    if (status != ARG_OK)
      return status;
  } else {
    size = strlen(value);
    piece = copy_bytes(value, size);
    if (!piece)
      return ARG_OUT_OF_MEMORY;
  }
  if (!piece) {
    piece = copy_bytes("", 0);
    if (!piece)
      return ARG_OUT_OF_MEMORY;
  }
  return join_post_data(group, piece, size);
}

// URL-encodes `size` bytes of content and turns every encoded space into
// "+". None when out of memory; the caller frees the result with free().
char *encode_form_value(const char *content, size_t size) {
  // libcurl takes a length of 0 as "up to the NUL", which is right for the
  // empty content too.
  char *encoded = curl_easy_escape(nullptr, content, static_cast<int>(size));
  if (!encoded)
    return nullptr;
  char *out = encoded;
  for (const char *in = encoded; *in;) {
    if (in[0] == '%' && in[1] == '2' && in[2] == '0') {
      *out++ = '+';
      in += 3;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
  char *result = strdup(encoded);
  curl_free(encoded);
  return result;
}

}  // namespace

ArgStatus opt_data(const char *value, bool, RunSettings *settings, OptionGroup *group) {
  return add_data(value, DATA_TEXT, settings, group);
}

ArgStatus opt_data_ascii(const char *value, bool, RunSettings *settings, OptionGroup *group) {
  return add_data(value, DATA_TEXT, settings, group);
}

ArgStatus opt_data_binary(const char *value, bool, RunSettings *settings, OptionGroup *group) {
  return add_data(value, DATA_BINARY, settings, group);
}

ArgStatus opt_data_raw(const char *value, bool, RunSettings *settings, OptionGroup *group) {
  return add_data(value, DATA_RAW, settings, group);
}

// CONTENT, =CONTENT, NAME=CONTENT, @FILE or NAME@FILE: the first "=" decides,
// then the first "@". The content is URL-encoded, the name is not.
ArgStatus opt_data_urlencode(const char *value, bool, RunSettings *settings,
                             OptionGroup *group) {
  const char *equals = strchr(value, '=');
  const char *at = equals ? nullptr : strchr(value, '@');
  size_t name_length = 0;
  const char *content = value;
  size_t content_size = strlen(value);
  char *file_content = nullptr;
  if (equals) {
    name_length = static_cast<size_t>(equals - value);
    content = equals + 1;
    content_size = strlen(content);
  } else if (at) {
    name_length = static_cast<size_t>(at - value);
    FILE *file = open_value_file(at + 1, "rb");
    if (!file)
      show_warning(settings, "Couldn't read data from file \"%s\", this makes an empty POST.\n",
                   value);
    ArgStatus status = read_binary_file(file, &file_content, &content_size);
    finish_value_file(file, at + 1, settings, group);
    if (status != ARG_OK)
      return status;
    content = file_content;
  }

  char *piece = nullptr;
  size_t size = 0;
  if (!content) {
    // Nothing read: an empty piece, without the name.
    piece = copy_bytes("", 0);
  } else {
    char *encoded = encode_form_value(content, content_size);
    free(file_content);
    if (!encoded)
      return ARG_OUT_OF_MEMORY;
    if (name_length == 0) {
      piece = encoded;
      size = strlen(encoded);
    } else {
      size_t encoded_size = strlen(encoded);
      size = name_length + 1 + encoded_size;
      piece = static_cast<char *>(malloc(size + 1));
      if (piece) {
        memcpy(piece, value, name_length);
        piece[name_length] = '=';
        memcpy(piece + name_length + 1, encoded, encoded_size + 1);
      }
      free(encoded);
    }
  }
  if (!piece)
    return ARG_OUT_OF_MEMORY;
  return join_post_data(group, piece, size);
}

namespace {

ArgStatus add_form_part(const char *value, bool literal, OptionGroup *group) {
  if (parse_form_option(group, value, &group->form_root, &group->form_current, literal) != 0)
    return ARG_BAD_USE;
  if (set_request_kind(group, REQUEST_MULTIPART_POST, &group->request_kind) != 0)
    return ARG_BAD_USE;
  return ARG_OK;
}

}  // namespace

ArgStatus opt_form(const char *value, bool, RunSettings *, OptionGroup *group) {
  return add_form_part(value, false, group);
}

ArgStatus opt_form_string(const char *value, bool, RunSettings *, OptionGroup *group) {
  return add_form_part(value, true, group);
}
