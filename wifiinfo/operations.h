// Calls of backend operations with the fallbacks the reports use. A member
// missing from the table counts as a failing operation.
#pragma once

#include "rizuvu.h"

using IntOperation = int (*)(const char *ifname, int *value);
using TextOperation = int (*)(const char *ifname, char *text);
using ListOperation = int (*)(const char *ifname, char *buf, int *len);

// Runs the operation into *value; true on success. *value is untouched on
// failure.
bool query_int(IntOperation op, const char *ifname, int *value);
// The operation's value, or fallback when it fails.
int query_int_or(IntOperation op, const char *ifname, int fallback);
// Runs a text operation into a cleared area of size bytes and makes sure
// the result is terminated; on failure the area is cleared again.
bool query_text(TextOperation op, const char *ifname, char *area, int size);
// Runs a list operation into an area of RIZUVU_LIST_SIZE bytes; on success
// *len is the number of bytes used, never more than the area.
bool query_list(ListOperation op, const char *ifname, char *buf, int *len);
