// The physical device lookup of the backend form.
#include <cstdio>
#include <cstring>

#include "reports.h"

void report_phy_name(const rizuvu_ops *ops, const char *section) {
  if (ops->lookup_phy == nullptr) {
    std::fprintf(stderr, "Not supported\n");
    return;
  }
  static char buf[RIZUVU_LIST_SIZE];
  // The static buffer keeps the text of the previous call, so it is cleared first.
  std::memset(buf, 0, sizeof buf);
  if (ops->lookup_phy(section, buf) != 0) {
    std::fprintf(stderr, "Phy not found\n");
    return;
  }
  // The operation isn't told the buffer size, so the last byte is forced to end the text.
  buf[sizeof buf - 1] = '\0';
  std::printf("%s\n", buf);
}
