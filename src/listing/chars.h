// What counts as one character, and how many columns it takes on paper.
//
// A character is a well-formed UTF-8 sequence, or any single byte that
// does not begin one; a wrap never cuts a multi-byte character.  Its
// columns are those of a monospaced printer: 2 for East Asian wide and
// fullwidth characters, 0 for combining marks and other zero-width
// characters (Unicode's width data, utf8proc's at build time), 1 for
// everything else: ASCII, control characters and bytes outside UTF-8 included.
#ifndef QLNCL_CHARS_H
#define QLNCL_CHARS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

// The columns that every code point of a block of 64 in the Basic
// Multilingual Plane takes (the block of cp is cp >> 6), when they all
// take the same; kMixedWidths when they do not.
constexpr int kMixedWidths = 3;

// The blocks next to each other, first to last, that all take the width
// of one block of the two-byte characters (blocks 2 to 31).  A block of
// kMixedWidths width is a run alone.
struct WidthRun {
  unsigned short first, last;
  int width;
};

// Unicode's widths, as tables made from utf8proc's data at build time.
#include "listing/widths.h"

// Unicode's width of a code point (below 0x110000).
inline int Width(int32_t cp) { return kWidthPages[kWidthPage[cp >> 8]][cp & 0xFF]; }

// The columns of a code point as a character of the listing takes them:
// every one below U+0300 takes one, the rest as Unicode says.
inline int WidthOf(int32_t cp) { return cp < 0x300 ? 1 : Width(cp); }

inline WidthRun RunOf(unsigned block) { return kWidthRuns[block]; }

// Where the page tables hold the widths of each block of 64 code points
// of the three-byte characters (block cp >> 6, below 1024): the offset
// of its row among their bytes.  A three-byte character's width is then
// one look-up by its first two bytes and one by its last.
struct BlockRows {
  unsigned short at[1024];
};
static_assert(sizeof kWidthPages <= 0x10000);
constexpr BlockRows MakeBlockRows() {
  BlockRows rows{};
  for (unsigned b = 0; b < 1024; b++) rows.at[b] = static_cast<unsigned short>(kWidthPage[b >> 2] * 256 + (b & 3) * 64);
  return rows;
}
inline constexpr BlockRows kBlockRows = MakeBlockRows();

// The width of the three-byte sequence c c1 c2 (its continuation bytes
// not checked).
inline int ThreeByteWidth(unsigned c, unsigned c1, unsigned c2) {
  const signed char *widths = reinterpret_cast<const signed char *>(&kWidthPages);
  return widths[kBlockRows.at[(c & 0x0F) << 6 | (c1 & 0x3F)] + (c2 & 0x3F)];
}

// Bytes taken by the character at s, of which n >= 1 are readable, and
// its columns.  Every code point below U+0300 takes one column, so only
// the rest are looked up.
inline size_t CharAt(const char *s, size_t n, int &cols) {
  auto b = [s, n](size_t i) { return i < n ? static_cast<unsigned char>(s[i]) : 0u; };
  if (n >= 3) {  // the usual two- and three-byte sequences, with fewer tests
    unsigned c = b(0), c1 = b(1), c2 = b(2);
    if (c >= 0xC2 && c < 0xE0 && (c1 & 0xC0) == 0x80) {
      cols = WidthOf((c & 0x1F) << 6 | (c1 & 0x3F));
      return 2;
    }
    if (c > 0xE0 && c < 0xF0 && c != 0xED && (c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80) {
      cols = ThreeByteWidth(c, c1, c2);
      return 3;
    }
  }
  auto cont = [&](size_t i) { return (b(i) & 0xC0) == 0x80; };
  unsigned c = b(0);
  cols = 1;
  if (c < 0xC2 || c > 0xF4) return 1;
  if (c < 0xE0) {
    if (!cont(1)) return 1;
    int32_t cp = (c & 0x1F) << 6 | (b(1) & 0x3F);
    cols = WidthOf(cp);
    return 2;
  }
  unsigned lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80, hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  if (b(1) < lo || b(1) > hi || !cont(2)) return 1;
  if (c < 0xF0) {
    cols = Width((c & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F));
    return 3;
  }
  if (!cont(3)) return 1;
  cols = Width((c & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F));
  return 4;
}

// Columns of a whole text, every character counted as above.
inline long Columns(std::string_view s) {
  long cols = 0;
  for (size_t i = 0; i < s.size();) {
    int c;
    i += CharAt(s.data() + i, s.size() - i, c);
    cols += c;
  }
  return cols;
}

#endif
