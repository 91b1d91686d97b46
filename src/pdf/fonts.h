// The fonts of a document: the family named, as fontconfig resolves it,
// for every character the first font of its fallback list that has it
// (CJK and emoji included), and each font's glyphs through HarfBuzz.
#ifndef QLNCL_PDF_FONTS_H
#define QLNCL_PDF_FONTS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include "io/failure.h"
#include "pdf/geometry.h"

// One face of a font file, as the document embeds it.
struct EmbeddedFont {
  std::string file;
  int index = 0;
  std::string postscript;  // its PostScript name
  hb_face_t *face = nullptr;
  hb_font_t *font = nullptr;  // at its units per em
  unsigned upem = 1000;
  bool cff = false;          // its outlines are CFF, else TrueType
  int id = 0;                // its resource name: /F<id>
  int object = 0;            // its font dictionary's object; 0 until drawn
  // The glyphs drawn, by id: each with its code in the text and the
  // character it shows.
  struct Use {
    uint32_t code;
    char32_t shows;
  };
  std::map<uint32_t, Use> used;
  // The code of a glyph, given on its first use: a glyph that shows a
  // printable ASCII character takes that character's byte, when free;
  // the others take two bytes (0x8000 to 0xFEFF), then three (0xFF0000
  // on), in the order they are first drawn.
  uint32_t Code(uint32_t glyph, char32_t shows);
  ~EmbeddedFont();

 private:
  uint32_t ascii_[4] = {};  // the one-byte codes given, a bit each
  uint32_t wide_ = 0;       // the codes of more bytes given
};

// A character's glyph: its font (none when no font has it), its id, its
// advance and the middle of its ink in ems, and whether it is to be
// emboldened.
struct Glyph {
  EmbeddedFont *font = nullptr;
  uint32_t id = 0;
  double em = 0, middle = 0;
  bool embolden = false;  // a bold face the font lacks: drawn bolder than its outline, as fontconfig asks
};

// The bytes of a code (EmbeddedFont::Code).
inline int CodeLength(uint32_t code) { return code < 0x80 ? 1 : code < 0x10000 ? 2 : 3; }

// A glyph's width in the document, in whole thousandths of an em, its
// fraction left out: a cell of the grid is that of the family's
// characters, so that they need no scale.
long WidthOf(const EmbeddedFont &font, uint32_t glyph);

class Fonts {
 public:
  // The family `name`; its metrics.  What went wrong when fontconfig has
  // no such family, or when its printable ASCII characters do not all
  // take one width (the grid needs that).
  Failed Open(const char *name, FontMetrics &metrics);
  // The glyph of `cp` in a face of the family (1 bold, 2 italic, 3 both).
  Glyph Find(char32_t cp, int face);
  // The fonts loaded, in the order they were first drawn.
  const std::vector<std::unique_ptr<EmbeddedFont>> &All() const { return fonts_; }
  ~Fonts();

 private:
  FcPattern *PatternOf(int face);
  EmbeddedFont *Load(FcPattern *prepared);

  std::string family_;
  FcPattern *patterns_[4] = {};
  FcFontSet *sorted_[4] = {};  // each face's fonts, best first; null until needed
  std::vector<std::unique_ptr<EmbeddedFont>> fonts_;
  std::map<std::pair<std::string, int>, EmbeddedFont *> by_file_;
};

#endif
