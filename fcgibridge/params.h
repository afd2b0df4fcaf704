// Decoding of FastCGI name-value pairs (PARAMS content).
#pragma once

#include <glib.h>

constexpr guint32 PARAM_NAME_MAX = 1024;
constexpr guint32 PARAM_VALUE_MAX = 65536;

// Most that all parameters of one request may cost, counted the way execve
// counts an environment: each "NAME=value" text with its terminating zero
// plus one pointer. Linux takes at most 6 MiB of arguments and environment
// (a quarter of the stack limit, capped at 6 MiB), so no request that a
// program could be started with is refused.
constexpr gsize PARAMS_TOTAL_MAX = 8u << 20;

// Decodes the complete pairs at the start of data[0, len) and appends one
// "NAME=value" text per pair to `out` (g_malloc'ed), adding each pair's cost
// to *total. Returns the number of bytes used, or -1 when a pair exceeds
// PARAM_NAME_MAX or PARAM_VALUE_MAX or would take *total past
// PARAMS_TOTAL_MAX. A partial pair at the end is left for the caller to keep.
gssize params_decode(const guint8 *data, gsize len, GPtrArray *out, gsize *total);
