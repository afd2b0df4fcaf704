// Character tests that are true only for 7-bit characters, whatever the
// locale.
#pragma once

inline bool is_space_ascii(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool is_digit_ascii(int c) { return c >= '0' && c <= '9'; }
inline bool is_alpha_ascii(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_alnum_ascii(int c) { return is_alpha_ascii(c) || is_digit_ascii(c); }
