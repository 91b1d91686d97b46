// A font written into the document: its glyphs drawn, as a subset that
// keeps their ids, in a Type0 font whose CMap takes each code of the text
// (one byte for a printable ASCII character, else two or three) to its
// glyph, with their widths and a ToUnicode map for copying and searching.
#ifndef QLNCL_PDF_FONT_EMBED_H
#define QLNCL_PDF_FONT_EMBED_H

#include "pdf/fonts.h"
#include "pdf/pdf_file.h"

// Writes `font` as object font.object; throws std::bad_alloc when out of
// memory.
void EmbedFont(PdfFile &file, const EmbeddedFont &font);

#endif
