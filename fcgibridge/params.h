// Decoding of FastCGI name-value pairs (PARAMS content).
#pragma once

#include <glib.h>

constexpr guint32 PARAM_NAME_MAX = 1024;
constexpr guint32 PARAM_VALUE_MAX = 65536;

// Most that all parameters of one request may cost, counted the way execve
// counts an environment: each "NAME=value" text with its terminating zero
// plus one pointer. Linux starts a program only while its arguments and
// environment fit into a quarter of the stack limit (RLIMIT_STACK), at
// most 6 MiB and at least 128 KiB (ARG_MAX, 32 pages, whatever the limit);
// the program's path (counted twice, as file name and as argv[0], at most
// PATH_MAX each) and the PATH entry the bridge adds are kept out of it. So
// every request within the cap can be started, and none beyond it could.
// Read once, from the bridge's own limits, which its programs inherit.
gsize params_total_max();
// The cap for a stack limit of `stack` bytes (G_MAXUINT64: unlimited) and a
// PATH entry of `path_entry` bytes with its zero, with pointers of
// `pointer` bytes.
gsize params_cap_for(guint64 stack, gsize path_entry, gsize pointer);

// Decodes the complete pairs at the start of data[0, len) and appends one
// "NAME=value" text per pair to `out` (g_malloc'ed), adding each pair's cost
// to *total. Returns the number of bytes used, or -1 when a pair exceeds
// PARAM_NAME_MAX or PARAM_VALUE_MAX or would take *total past
// params_total_max(). A partial pair at the end is left for the caller to keep.
gssize params_decode(const guint8 *data, gsize len, GPtrArray *out, gsize *total);

// Frees the texts of `params` and empties it; `total` is their cost. Large
// parameters leave the allocator's heap in pieces that it keeps; once a
// megabyte of them has been freed, the free pages go back to the system.
void params_release(GPtrArray *params, gsize total);
// The same for `bytes` of copies of parameters freed elsewhere.
void params_memory_freed(gsize bytes);
