// What counts as one character, and how many columns it takes on paper.
//
// A character is a well-formed UTF-8 sequence, or any single byte that
// does not begin one; a wrap never cuts a multi-byte character.  Its
// columns are those of a monospaced printer: 2 for East Asian wide and
// fullwidth characters, 0 for combining marks and other zero-width
// characters (Unicode's width data, from utf8proc), 1 for everything else:
// ASCII, control characters and bytes outside UTF-8 included.
#ifndef QLNCL_CHARS_H
#define QLNCL_CHARS_H

#include <cstddef>
#include <string_view>

#include <utf8proc.h>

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

// Unicode's width of a code point, each one of the Basic Multilingual
// Plane looked up once.
inline int Width(utf8proc_int32_t cp) {
  static signed char known[0x10000];  // the width plus one; 0 for not yet looked up
  if (cp >= 0x10000) return utf8proc_charwidth(cp);
  if (!known[cp]) known[cp] = static_cast<signed char>(utf8proc_charwidth(cp) + 1);
  return known[cp] - 1;
}

// Columns of the character of len bytes at s (len from CharLen).  Every
// code point below U+0300 takes one column, so only the rest are looked up.
inline int CharColumns(const char *s, size_t len) {
  if (len == 1) return 1;
  auto b = [s](size_t i) { return static_cast<unsigned char>(s[i]) & 0x3Fu; };
  utf8proc_int32_t cp = len == 2 ? (s[0] & 0x1F) << 6 | b(1)
                        : len == 3 ? (s[0] & 0x0F) << 12 | b(1) << 6 | b(2)
                                   : (s[0] & 0x07) << 18 | b(1) << 12 | b(2) << 6 | b(3);
  return cp < 0x300 ? 1 : Width(cp);
}

// Columns of a whole text, every character counted as above.
inline long Columns(std::string_view s) {
  long cols = 0;
  for (size_t i = 0, len; i < s.size(); i += len) {
    len = CharLen(s.data() + i, s.size() - i);
    cols += CharColumns(s.data() + i, len);
  }
  return cols;
}

#endif
