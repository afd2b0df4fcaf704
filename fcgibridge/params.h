// Decoding of FastCGI name-value pairs (PARAMS content).
#pragma once

#include <glib.h>

constexpr guint32 PARAM_NAME_MAX = 1024;
constexpr guint32 PARAM_VALUE_MAX = 65536;

// Decodes the complete pairs at the start of data[0, len) and appends one
// "NAME=value" text per pair to `out` (g_malloc'ed). Returns the number of
// bytes used, or -1 when a pair exceeds PARAM_NAME_MAX or PARAM_VALUE_MAX.
// A partial pair at the end is left for the caller to keep.
gssize params_decode(const guint8 *data, gsize len, GPtrArray *out);
