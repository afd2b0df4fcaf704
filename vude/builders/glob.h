// URL patterns: brace sets ({one,two}) and bracket ranges ([1-100],
// [001-100:10], [a-z:2]) expanded into one URL after another, and the "#N"
// references of output file names filled from the current URL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum GlobPieceKind {
  GLOB_SET = 1,           // brace set; also literal text (a set of one element)
  GLOB_LETTER_RANGE = 2,  // [a-z:step]
  GLOB_NUMBER_RANGE = 3,  // [1-100:step], zero-padded when the first number starts with 0
};

// The pattern holds at most 99 pieces (literal text counts); one slot spare.
constexpr int kGlobPieceSlots = 100;
constexpr int kGlobPieceLimit = 99;

struct GlobPiece {
  int kind;         // GlobPieceKind
  int glob_number;  // 0-based number among the set and range patterns; -1 for literal text
  // GLOB_SET
  char **elements;      // owned element texts
  int element_count;    // elements in use
  int current_element;  // element of the current URL
  // GLOB_LETTER_RANGE
  char first_letter;
  char last_letter;
  char current_letter;
  // GLOB_NUMBER_RANGE
  uint32_t first_number;
  uint32_t last_number;
  uint32_t current_number;
  int pad_width;  // minimum digits printed, zero-padded
  // both ranges: the increment (letters use it as a signed int)
  uint32_t step;
};

struct GlobPattern {
  GlobPiece pieces[kGlobPieceSlots];  // in pattern order
  int piece_count;                    // pieces in use
  size_t pattern_length;              // length of the pattern text
  char *scratch;                      // pattern_length + 1 bytes: parse area, then each URL
  bool started;                       // the first URL has been produced
  // static message of the syntax error found, or of the length limit that
  // made fill_output_name fail
  const char *error_text;
  size_t error_position;              // 1-based position of the error; 0 when it has none
};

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
