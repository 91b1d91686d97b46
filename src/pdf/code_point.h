// The code point of one character of the listing (listing/chars.h).
#ifndef QLNCL_PDF_CODE_POINT_H
#define QLNCL_PDF_CODE_POINT_H

#include <cstddef>

// The code point of the `len` bytes at s that CharAt took as one
// character; for a single byte outside ASCII, 0x110000 + the byte.
inline char32_t CodePointOf(const char *s, size_t len) {
  unsigned char b = static_cast<unsigned char>(s[0]);
  if (len == 1) return b < 0x80 ? b : 0x110000 + b;
  char32_t cp = b & (0xFF >> (len + 1));
  for (size_t i = 1; i < len; i++) cp = cp << 6 | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

#endif
