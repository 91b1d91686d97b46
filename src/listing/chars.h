// What counts as one character (one column): a well-formed UTF-8 sequence,
// or any single byte that does not begin one.  ASCII and 8-bit text thus
// count a byte a column, and a wrap never cuts a multi-byte character.
#ifndef QLNCL_CHARS_H
#define QLNCL_CHARS_H

#include <cstddef>
#include <string_view>

// Bytes taken by the character at s, of which n >= 1 are readable.
inline size_t CharLen(const char *s, size_t n) {
  auto b = [s](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](size_t i, unsigned lo, unsigned hi) {
    return i < n && b(i) >= lo && b(i) <= hi;
  };
  unsigned c = b(0);
  if (c < 0xC2 || c > 0xF4) return 1;
  if (c < 0xE0) return cont(1, 0x80, 0xBF) ? 2 : 1;
  if (c < 0xF0) {
    unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return cont(1, lo, hi) && cont(2, 0x80, 0xBF) ? 3 : 1;
  }
  unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  return cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 1;
}

inline long CharCount(std::string_view s) {
  long count = 0;
  for (size_t i = 0; i < s.size(); count++) i += CharLen(s.data() + i, s.size() - i);
  return count;
}

#endif
