// Characters a sheet shows as no ink though a font may lack them: they
// take no column, and a box over the character before would show what
// the text listing does not.
#ifndef QLNCL_PDF_INVISIBLE_H
#define QLNCL_PDF_INVISIBLE_H

#include <cstdint>

#include <utf8proc.h>

// The format characters (zero-width space and joiners, direction marks
// and embeddings, the word joiner and invisible operators, the byte order
// mark, tags) and the variation selectors, which select nothing a cell
// can show.  A stray byte (0x110000 + b) is none of them.
inline bool DrawsNothing(uint32_t cp) {
  if ((cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF)) return true;
  return cp < 0x110000 && utf8proc_category(utf8proc_int32_t(cp)) == UTF8PROC_CATEGORY_CF;
}

// U+3000, the ideographic space, is a blank of two columns: drawn as a
// space two cells wide.
constexpr uint32_t kIdeographicSpace = 0x3000;

#endif
