// The FastCGI name-value pair decoder on its own: every split point of the
// input must decode to the same pairs as the whole, the way PARAMS content
// arrives in pieces.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <glib.h>

#include "params.h"

namespace {

GPtrArray *decode_all(const guint8 *data, gsize len, gssize *used) {
  GPtrArray *out = g_ptr_array_new_with_free_func(g_free);
  gsize total = 0;
  *used = params_decode(data, len, out, &total);
  return out;
}

bool same(GPtrArray *a, GPtrArray *b) {
  if (a->len != b->len)
    return false;
  for (guint i = 0; i < a->len; i++)
    if (strcmp(static_cast<char *>(a->pdata[i]), static_cast<char *>(b->pdata[i])) != 0)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Decoding in a heap copy of exactly the input size catches reads past it.
  guint8 *copy = static_cast<guint8 *>(g_memdup2(data, size));
  gssize whole_used;
  GPtrArray *whole = decode_all(copy, size, &whole_used);
  if (whole_used > static_cast<gssize>(size))
    abort();
  if (whole_used >= 0 && size > 0) {
    // The same input fed as two pieces, the rest of the first kept for the
    // second call as the reader does.
    gsize cut = data[0] % (size + 1);
    GPtrArray *pieces = g_ptr_array_new_with_free_func(g_free);
    gsize total = 0;
    gssize first = params_decode(copy, cut, pieces, &total);
    if (first < 0 || first > static_cast<gssize>(cut))
      abort();  // a prefix of a good input is never bad
    gssize second = params_decode(copy + first, size - first, pieces, &total);
    if (second < 0 || first + second != whole_used || !same(whole, pieces))
      abort();
    g_ptr_array_free(pieces, TRUE);
  }
  g_ptr_array_free(whole, TRUE);
  g_free(copy);
  return 0;
}
