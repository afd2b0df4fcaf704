// Calls of backend operations.
#include "operations.h"

#include <cstring>

bool query_int(IntOperation op, const char *ifname, int *value) {
  // The operation writes to a local, so a failed one cannot disturb *value. query_int_or() relies
  // on this to keep its fallback.
  int v = 0;
  if (op == nullptr || op(ifname, &v) != 0) return false;
  *value = v;
  return true;
}

int query_int_or(IntOperation op, const char *ifname, int fallback) {
  int v = fallback;
  query_int(op, ifname, &v);
  return v;
}

bool query_text(TextOperation op, const char *ifname, char *area, int size) {
  std::memset(area, 0, size);
  if (op == nullptr || op(ifname, area) != 0) {
    // Clears again, as the operation may have written text before it failed.
    std::memset(area, 0, size);
    return false;
  }
  area[size - 1] = '\0';
  return true;
}

bool query_list(ListOperation op, const char *ifname, char *buf, int *len) {
  int used = 0;
  if (op == nullptr || op(ifname, buf, &used) != 0) return false;
  if (used < 0) used = 0;
  // Keeps a reported length within the list size for whoever walks the records.
  if (used > RIZUVU_LIST_SIZE) used = RIZUVU_LIST_SIZE;
  *len = used;
  return true;
}
