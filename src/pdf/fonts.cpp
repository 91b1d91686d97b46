/*
 * Resolves a font family through fontconfig into HarfBuzz fonts, and hands out glyphs and the
 * codes that stand for them. Open sets the family name from which PatternOf builds each face's
 * pattern, so it must come before Find. Both reach a font file through Load, which keeps one
 * EmbeddedFont for a file and index, so faces that fall back to the same font share its table of
 * used glyphs.
 */
#include "pdf/fonts.h"

#include <cmath>
#include <new>
#include <unistd.h>

// Load can stop before either handle is made, or with a face and no font, hence the two tests.
EmbeddedFont::~EmbeddedFont() {
  if (font) hb_font_destroy(font);
  if (face) hb_face_destroy(face);
}

uint32_t EmbeddedFont::Code(uint32_t glyph, char32_t shows) {
  auto found = used.find(glyph);
  // The first call settles both the code and the character recorded; a later call with another
  // `shows` changes neither.
  if (found != used.end()) return found->second.code;
  uint32_t code;
  // A bit for each code: 'A' (0x41) is bit 1 of ascii_[2]. A second glyph showing the same
  // character finds the bit set and takes a longer code.
  if (shows >= 0x20 && shows < 0x7F && !(ascii_[shows / 32] >> shows % 32 & 1)) {
    ascii_[shows / 32] |= 1u << shows % 32;
    code = shows;
  } else {
    // The 0x7F00 two-byte codes end at 0xFEFF, so a first byte of 0xFF is left to the three-byte
    // ones and the first byte alone tells a code's length.
    code = wide_ < 0x7F00 ? 0x8000 + wide_ : 0xFF0000 + (wide_ - 0x7F00);
    wide_++;
  }
  used.emplace(glyph, Use{code, shows});
  return code;
}

long WidthOf(const EmbeddedFont &f, uint32_t glyph) {
  // The font keeps HarfBuzz's default scale, its units per em: an advance of 1233 at 2048 gives
  // 602.05, so 602. The 1e-9 keeps a whole result that rounding left a hair short from losing a
  // unit.
  return long(std::floor(hb_font_get_glyph_h_advance(f.font, glyph) * 1000.0 / f.upem + 1e-9));
}

namespace {

// A format HarfBuzz reads and the document can embed.
bool Embeddable(FcPattern *p) {
  FcChar8 *format = nullptr;
  if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  std::string f = reinterpret_cast<const char *>(format);
  return f == "TrueType" || f == "CFF";
}

bool SameName(const char *a, const char *b) { return FcStrCmpIgnoreCase(
    reinterpret_cast<const FcChar8 *>(a), reinterpret_cast<const FcChar8 *>(b)) == 0; }

}  // namespace

// The pattern of a face of the family, as fontconfig completes it.
FcPattern *Fonts::PatternOf(int face) {
  if (patterns_[face]) return patterns_[face];
  FcPattern *p = FcPatternCreate();
  if (!p) throw std::bad_alloc();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family_.c_str()));
  FcPatternAddInteger(p, FC_WEIGHT, face & 1 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, face & 2 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  return patterns_[face] = p;
}

// The face of the file a prepared pattern names, loaded once.
EmbeddedFont *Fonts::Load(FcPattern *prepared) {
  FcChar8 *file = nullptr;
  int index = 0;
  if (FcPatternGetString(prepared, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
  FcPatternGetInteger(prepared, FC_INDEX, 0, &index);
  std::pair<std::string, int> key{reinterpret_cast<const char *>(file), index};
  auto found = by_file_.find(key);
  // A null entry counts as found: a file that gave no usable face is not read again.
  if (found != by_file_.end()) return found->second;
  auto f = std::make_unique<EmbeddedFont>();
  f->file = key.first;
  f->index = index;
  // HarfBuzz tells a failure by an empty object: a file that can be read
  // and gives none has failed for want of memory
  hb_blob_t *blob = hb_blob_create_from_file_or_fail(f->file.c_str());
  if (!blob && access(f->file.c_str(), R_OK) == 0) throw std::bad_alloc();
  if (blob) {
    f->face = hb_face_create(blob, unsigned(index));
    // The face holds its own reference to the blob, so this one can go.
    hb_blob_destroy(blob);
    if (f->face == hb_face_get_empty()) throw std::bad_alloc();
  }
  if (!f->face || hb_face_get_glyph_count(f->face) == 0) return by_file_[key] = nullptr;
  f->upem = hb_face_get_upem(f->face);
  f->font = hb_font_create(f->face);
  if (f->font == hb_font_get_empty()) throw std::bad_alloc();
  hb_blob_t *cff = hb_face_reference_table(f->face, HB_TAG('C', 'F', 'F', ' '));
  f->cff = hb_blob_get_length(cff) > 0;
  hb_blob_destroy(cff);
  FcChar8 *ps = nullptr;
  if (FcPatternGetString(prepared, FC_POSTSCRIPT_NAME, 0, &ps) == FcResultMatch) f->postscript = reinterpret_cast<const char *>(ps);
  if (f->postscript.empty()) f->postscript = "Font";
  // Blanks, delimiters and '#' have a meaning of their own in a PDF name: "My Font/Bold" becomes
  // "My-Font-Bold".
  for (char &c : f->postscript)
    if (c <= ' ' || c > '~' || std::string_view("()<>[]{}/%#").find(c) != std::string_view::npos) c = '-';
  f->id = int(fonts_.size()) + 1;
  // The vector may move its pointers as it grows, but not the fonts, so those in by_file_ and in
  // glyphs stay valid.
  fonts_.push_back(std::move(f));
  return by_file_[key] = fonts_.back().get();
}

Failed Fonts::Open(const char *name, FontMetrics &m) {
  family_ = name;
  FcPattern *pattern = PatternOf(0);
  FcResult result;
  FcPattern *match = FcFontMatch(nullptr, pattern, &result);
  bool named = false;
  FcChar8 *family = nullptr;
  // fontconfig answers with its nearest font even for an unknown family, and a font can carry
  // several family names, so each is compared.
  for (int i = 0; match && FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; i++)
    named = named || SameName(reinterpret_cast<const char *>(family), name);
  EmbeddedFont *f = match && Embeddable(match) ? Load(match) : nullptr;
  if (match) FcPatternDestroy(match);
  // the grid needs every printable ASCII character one cell wide
  hb_position_t advance = -1;
  bool equal = f != nullptr;
  // An advance of -1 means none seen yet; a missing glyph or a width of zero or less ends the loop
  // as unequal.
  for (hb_codepoint_t c = 0x20; equal && c < 0x7F; c++) {
    hb_codepoint_t g;
    equal = hb_font_get_nominal_glyph(f->font, c, &g);
    hb_position_t a = equal ? hb_font_get_glyph_h_advance(f->font, g) : 0;
    equal = equal && a > 0 && (advance < 0 || a == advance);
    advance = a;
  }
  if (!equal)
    return Failure{std::string("--font '") + name + "'",
                   !named ? "no such font family"
                   : !f   ? "not a font format that can be embedded (TrueType or OpenType)"
                          : "not a monospaced family: its printable ASCII characters are not all one width"};
  hb_font_extents_t e;
  hb_font_get_h_extents(f->font, &e);
  // a cell is the characters' width in the document (WidthOf); the
  // ascent and the descent in whole hundredths of an em, as the sheets
  // have always had them
  m.advance = std::floor(advance * 1000.0 / f->upem + 1e-9) / 1000;
  // HarfBuzz gives the descender as negative: 1901 and -483 at 2048 units make an ascent of 0.93
  // and a height of 0.93 + 0.24 = 1.17.
  m.ascent = std::round(100.0 * e.ascender / f->upem) / 100;
  m.height = m.ascent + std::round(-100.0 * e.descender / f->upem) / 100;
  return {};
}

Glyph Fonts::Find(char32_t cp, int face) {
  if (!sorted_[face]) {
    FcResult result;
    // FcTrue trims the fonts that add no character to those before them.
    sorted_[face] = FcFontSort(nullptr, PatternOf(face), FcTrue, nullptr, &result);
    if (!sorted_[face]) throw std::bad_alloc();
  }
  FcFontSet *set = sorted_[face];
  for (int i = 0; i < set->nfont; i++) {
    FcCharSet *chars = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch || !FcCharSetHasChar(chars, cp) ||
        !Embeddable(set->fonts[i]))
      continue;
    // Preparing merges the face's pattern into the font's, which is where a request to embolden
    // appears.
    FcPattern *prepared = FcFontRenderPrepare(nullptr, PatternOf(face), set->fonts[i]);
    if (!prepared) throw std::bad_alloc();
    EmbeddedFont *f = Load(prepared);
    FcBool embolden = FcFalse;
    FcPatternGetBool(prepared, FC_EMBOLDEN, 0, &embolden);
    FcPatternDestroy(prepared);
    hb_codepoint_t id;
    hb_glyph_extents_t ink;
    // A font may list the character and still give no glyph or extents; the next in the list is
    // then tried.
    if (!f || !hb_font_get_nominal_glyph(f->font, cp, &id) || !hb_font_get_glyph_extents(f->font, id, &ink)) continue;
    return {f, id, double(hb_font_get_glyph_h_advance(f->font, id)) / f->upem,
            (ink.x_bearing + ink.width / 2.0) / f->upem, embolden == FcTrue};
  }
  return {};
}

Fonts::~Fonts() {
  for (FcFontSet *s : sorted_)
    if (s) FcFontSetDestroy(s);
  for (FcPattern *p : patterns_)
    if (p) FcPatternDestroy(p);
}
