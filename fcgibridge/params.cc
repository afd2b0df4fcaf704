#include "params.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
    if (cost > params_total_max() - *total) return -1;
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

gsize params_cap_for(guint64 stack, gsize path_entry, gsize pointer) {
  constexpr guint64 kMost = 6u << 20;    // three quarters of the kernel's 8 MiB stack default
  constexpr guint64 kLeast = 128u << 10;  // ARG_MAX
  guint64 room = MAX(MIN(stack / 4, kMost), kLeast);
  // The path as file name and as argv[0], each with its zero and the
  // latter with its pointer; the PATH entry with its pointer.
  guint64 kept = 2 * static_cast<guint64>(PATH_MAX) + pointer + path_entry + pointer;
  return static_cast<gsize>(room - kept);
}

gsize params_total_max() {
  // Worked out once, on the loop thread (the only reader of records), so a
  // plain static serves: no guarded initialisation, which would need the
  // C++ runtime.
  static gsize cap = 0;
  if (cap == 0) {
    struct rlimit rl;
    guint64 stack = G_MAXUINT64;
    if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) stack = rl.rlim_cur;
    const char *path = getenv("PATH");
    gsize path_entry = path != nullptr ? strlen("PATH=") + strlen(path) + 1 : 0;
    cap = params_cap_for(stack, path_entry, sizeof(char *));
  }
  return cap;
}

void params_release(GPtrArray *params, gsize total) {
  g_ptr_array_set_size(params, 0);
  params_memory_freed(total);
}

void params_memory_freed(gsize bytes) {
#if defined(__GLIBC__)
  // Loop thread only. Other C libraries (musl) give large free areas back
  // by themselves.
  constexpr gsize kTrimAfter = 1u << 20;
  static gsize freed = 0;
  freed += bytes;
  if (freed < kTrimAfter) return;
  freed = 0;
  malloc_trim(0);
#else
  (void)bytes;
#endif
}
