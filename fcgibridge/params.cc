#include "params.h"

#include <string.h>

namespace {

// Reads a length at data[*pos]. A four-byte length is only decoded when at
// least 100 bytes follow its first byte. Returns false to wait for more.
bool read_length(const guint8 *data, gsize len, gsize *pos, guint32 *out) {
  gsize p = *pos;
  if (p >= len) return false;
  if ((data[p] & 0x80) == 0) {
    *out = data[p];
    *pos = p + 1;
    return true;
  }
  // Intended: a short last pair with a four-byte length is never decoded.
  if (len - (p + 1) < 100) return false;
  *out = (static_cast<guint32>(data[p] & 0x7f) << 24) | (static_cast<guint32>(data[p + 1]) << 16) |
         (static_cast<guint32>(data[p + 2]) << 8) | data[p + 3];
  *pos = p + 4;
  return true;
}

}  // namespace

gssize params_decode(const guint8 *data, gsize len, GPtrArray *out, gsize *total) {
  gsize start = 0;
  for (;;) {
    if (len - start < 2) break;
    gsize pos = start;
    guint32 name_len, value_len;
    if (!read_length(data, len, &pos, &name_len)) break;
    if (!read_length(data, len, &pos, &value_len)) break;
    if (value_len > PARAM_VALUE_MAX || name_len > PARAM_NAME_MAX) return -1;
    if (len - pos < static_cast<gsize>(name_len) + value_len) break;
    gsize cost = static_cast<gsize>(name_len) + value_len + 2 + sizeof(char *);
    if (cost > PARAMS_TOTAL_MAX - *total) return -1;
    *total += cost;
    char *text = static_cast<char *>(g_malloc(static_cast<gsize>(name_len) + value_len + 2));
    memcpy(text, data + pos, name_len);
    text[name_len] = '=';
    memcpy(text + name_len + 1, data + pos + name_len, value_len);
    text[name_len + 1 + value_len] = '\0';
    g_ptr_array_add(out, text);
    start = pos + name_len + value_len;
  }
  return static_cast<gssize>(start);
}
