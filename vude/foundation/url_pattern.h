// The record of a parsed URL pattern (brace sets and bracket ranges), held by
// the transfer list entries of foundation/records.h; builders/glob.h parses
// and expands it.
#pragma once

#include <cstddef>
#include <cstdint>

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
