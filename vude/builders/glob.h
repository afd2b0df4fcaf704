// URL patterns: brace sets ({one,two}) and bracket ranges ([1-100],
// [001-100:10], [a-z:2]) expanded into one URL after another, and the "#N"
// references of output file names filled from the current URL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "foundation/url_pattern.h"

// Parses `pattern`. Returns 0 with *glob and the number of URLs it yields in
// *url_count; 3 (CURLE_URL_MALFORMAT) on a syntax error or 27 when memory
// runs out, with *glob none, *url_count 1 and, when `error_stream` is given,
// one "vude: (%d) ..." message (with the position and a caret line when the
// error has a position).
int parse_url_glob(GlobPattern **glob, const char *pattern, uint32_t *url_count,
                   FILE *error_stream);

// The next URL of the pattern (the first call gives the first one) as a new
// string in *url that the caller frees; 0 with *url none when every
// combination has been produced; 27 when out of memory.
int expand_next_url(char **url, GlobPattern *glob);

// Copies `template_text` into a new string in *name, replacing "#N" by the
// current value of pattern N (counted from 1). 0, or 27 when the name grows
// past 10240 bytes or memory runs out.
int fill_output_name(char **name, const char *template_text, GlobPattern *glob);

// Releases the pattern with every element text. None is allowed.
void free_url_glob(GlobPattern *glob);
