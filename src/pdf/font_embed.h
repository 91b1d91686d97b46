// A font written into the document: its glyphs drawn, as a subset, in a
// Type0 font of Identity-H encoding whose codes are the glyph ids, with
// their widths and a ToUnicode map for copying and searching.
#ifndef QLNCL_PDF_FONT_EMBED_H
#define QLNCL_PDF_FONT_EMBED_H

#include "pdf/fonts.h"
#include "pdf/pdf_file.h"

// Writes `font` as object font.object; throws std::bad_alloc when out of
// memory.
void EmbedFont(PdfFile &file, const EmbeddedFont &font);

#endif
