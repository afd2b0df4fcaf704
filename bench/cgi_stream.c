/* The CGI program of the streaming run: writes as many bytes as its query
 * string says (default 1 GiB) of body in 64 KiB writes. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int put(const char *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(1, p, n);
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

int main(void) {
  static char block[65536];
  const char *q = getenv("QUERY_STRING");
  long long left = (q && *q) ? atoll(q) : 1LL << 30;
  memset(block, 'x', sizeof block);
  static const char head[] = "Content-Type: application/octet-stream\r\n\r\n";
  if (put(head, sizeof head - 1) != 0) return 1;
  while (left > 0) {
    size_t n = left < (long long)sizeof block ? (size_t)left : sizeof block;
    if (put(block, n) != 0) return 1;
    left -= (long long)n;
  }
  return 0;
}
