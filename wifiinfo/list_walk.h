// Walking the fixed-size records of a list operation's buffer.
#pragma once

#include <cstring>

// Calls visit(record) with a copy of every whole record in the first len
// bytes of buf, in order; a trailing partial record is left out.
template <typename Record, typename Visit>
void walk_records(const char *buf, int len, Visit visit) {
  for (size_t off = 0; off + sizeof(Record) <= static_cast<size_t>(len); off += sizeof(Record)) {
    Record r;
    std::memcpy(&r, buf + off, sizeof r);
    visit(r);
  }
}
