/*
 * Writes one font into the PDF as a composite font made of the glyphs the document drew. EmbedFont
 * cuts the font file to those glyphs, then writes the two code maps, the descriptor, the widths
 * and last the Type0 object that ties them together. Glyph ids run through all of it unchanged:
 * the subset keeps them, the encoding maps codes to them and the width array is keyed by them. The
 * table of used glyphs must be complete by then, as all three are built from it.
 */
#include "pdf/font_embed.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <hb-ot.h>
#include <hb-subset.h>
#include <new>

#include "pdf/syntax.h"

namespace {

// Reads a signed big-endian number, as font files store it: the bytes FF 38 give -200.
int16_t Int16(const char *p) { return int16_t(uint16_t(uint8_t(p[0]) << 8 | uint8_t(p[1]))); }

// The font's file cut to its glyphs drawn, each keeping its id, without
// hinting and the layout tables a PDF does not use.
std::string SubsetFile(const EmbeddedFont &font) {
  hb_subset_input_t *input = hb_subset_input_create_or_fail();
  if (!input) throw std::bad_alloc();
  hb_set_t *glyphs = hb_subset_input_glyph_set(input);
  for (const auto &[id, use] : font.used) hb_set_add(glyphs, id);
  // Kept ids are what let CodeMap, Widths and the Identity CIDToGIDMap go by the full font's ids;
  // with renumbered glyphs the text would show the wrong ones.
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
  hb_set_t *drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t t : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                     HB_TAG('k', 'e', 'r', 'n'), HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'),
                     HB_TAG('M', 'A', 'T', 'H'), HB_TAG('v', 'h', 'e', 'a'), HB_TAG('v', 'm', 't', 'x'),
                     HB_TAG('V', 'O', 'R', 'G'), HB_TAG('n', 'a', 'm', 'e'), HB_TAG('p', 'o', 's', 't'),
                     HB_TAG('c', 'm', 'a', 'p'), HB_TAG('O', 'S', '/', '2'), HB_TAG('D', 'S', 'I', 'G'),
                     HB_TAG('h', 'd', 'm', 'x'), HB_TAG('L', 'T', 'S', 'H'), HB_TAG('V', 'D', 'M', 'X'),
                     HB_TAG('g', 'a', 's', 'p'), HB_TAG('P', 'C', 'L', 'T'), HB_TAG('m', 'e', 't', 'a')})
    hb_set_add(drop, t);
  hb_face_t *cut = hb_subset_or_fail(font.face, input);
  hb_subset_input_destroy(input);
  if (!cut) throw std::bad_alloc();
  hb_blob_t *blob = hb_face_reference_blob(cut);
  unsigned n = 0;
  const char *data = hb_blob_get_data(blob, &n);
  // Copied before the blob and the face are released, since data points into the blob.
  std::string bytes(data ? data : "", n);
  hb_blob_destroy(blob);
  hb_face_destroy(cut);
  if (bytes.empty()) throw std::bad_alloc();
  return bytes;
}

// Six capitals that tell this subset from another of the same font.
std::string SubsetTag(const EmbeddedFont &font) {
  // An FNV-1a style hash of the glyph ids, spelt in base 26. The same ids in the same order give
  // the same tag, whatever the font.
  uint64_t h = 14695981039346656037ull;
  for (const auto &[id, use] : font.used) h = (h ^ id) * 1099511628211ull;
  std::string tag;
  for (int i = 0; i < 6; i++, h /= 26) tag += char('A' + h % 26);
  return tag;
}

// High digit first with leading zeros kept: for two bytes the shift runs 12, 8, 4, 0, so 0x41
// gives 0041.
void AppendHex(std::string &out, unsigned u, int bytes = 2) {
  static const char hex[] = "0123456789ABCDEF";
  for (int shift = 8 * bytes - 4; shift >= 0; shift -= 4) out += hex[u >> shift & 0xF];
}

void AppendCode(std::string &out, uint32_t code) {
  out += '<';
  AppendHex(out, code, CodeLength(code));
  out += '>';
}

// A CMap of the font's codes (EmbeddedFont::Code): each to a glyph id, or
// to the character it shows.
std::string CodeMap(const EmbeddedFont &font, const std::string &name, bool unicode) {
  std::string s = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) ";
  s += unicode ? "/Ordering (UCS)" : "/Ordering (Identity)";
  // Codes take one, two or three bytes, told apart by the first: up to 7F, 80 to FE, or FF. The
  // ranges have to agree with CodeLength, which sets how many digits AppendCode writes.
  s += " /Supplement 0 >> def\n/CMapName /" + name + " def\n/CMapType " + (unicode ? "2" : "1") +
       " def\n3 begincodespacerange\n<00> <7F>\n<8000> <FEFF>\n<FF0000> <FFFFFF>\nendcodespacerange\n";
  const char *kind = unicode ? "bfchar" : "cidchar";
  auto it = font.used.begin();
  for (size_t left = font.used.size(); left > 0;) {
    // A CMap section may hold at most 100 entries, so 250 glyphs go out as sections of 100, 100
    // and 50.
    size_t n = std::min(left, size_t(100));
    AppendInt(s, long(n));
    s += std::string(" begin") + kind + "\n";
    for (size_t i = 0; i < n; i++, ++it) {
      AppendCode(s, it->second.code);
      s += ' ';
      // Above FFFF the character becomes a UTF-16 surrogate pair: 1F600 less 10000 is F600, whose
      // upper bits, 3D, give D83D and whose low ten, 200, give DE00.
      char32_t cp = it->second.shows;
      if (!unicode) AppendInt(s, long(it->first));
      else if (cp >= 0x10000) s += '<', AppendHex(s, 0xD800 + ((cp - 0x10000) >> 10)), AppendHex(s, 0xDC00 + ((cp - 0x10000) & 0x3FF)), s += '>';
      else s += '<', AppendHex(s, unsigned(cp)), s += '>';
      s += '\n';
    }
    s += std::string("end") + kind + "\n";
    left -= n;
  }
  s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return s;
}

// The widths of the glyphs drawn, in whole thousandths of an em (as
// readers take them; the text's scale makes up the rest): the most common
// one as the default, the others listed.
std::string Widths(const EmbeddedFont &font, long &common) {
  std::map<long, size_t> count;
  std::vector<std::pair<uint32_t, long>> widths;
  for (const auto &[id, use] : font.used) {
    long w = WidthOf(font, id);
    widths.push_back({id, w});
    count[w]++;
  }
  long most = 0;
  size_t best = 0;
  // The map runs from narrow to wide and a later width must be strictly more common to win, so a
  // tie goes to the narrowest.
  for (const auto &[w, n] : count)
    if (n > best) best = n, most = w;
  common = most;
  std::string s = "[";
  uint32_t next = UINT32_MAX;
  for (const auto &[id, w] : widths) {
    if (w == most) continue;
    // An id right after the last one listed extends its array; a gap starts another. With 600 the
    // default, widths 0 and 1200 for ids 5 and 6 and 0 for id 9 give [5 [0 1200] 9 [0]].
    if (id != next) {
      if (next != UINT32_MAX) s += "] ";
      AppendInt(s, long(id));
      s += " [";
    } else {
      s += ' ';
    }
    AppendInt(s, w);
    next = id + 1;
  }
  if (next != UINT32_MAX) s += "]";
  s += "]";
  return s;
}

}  // namespace

void EmbedFont(PdfFile &file, const EmbeddedFont &font) {
  std::string name = SubsetTag(font) + "+" + font.postscript;
  // Numbers are reserved before anything is written, so that the objects can refer to one another
  // in whatever order they go out.
  int cid = file.Reserve(), descriptor = file.Reserve(), program = file.Reserve(), unicode = file.Reserve(),
      encoding = file.Reserve();
  std::string codes = "QLNCL-F" + std::to_string(font.id);

  std::string bytes = SubsetFile(font);
  file.Stream(program, font.cff ? " /Subtype /OpenType" : " /Length1 " + std::to_string(bytes.size()), bytes);
  file.Stream(unicode, "", CodeMap(font, codes + "-UCS", true));
  file.Stream(encoding,
              " /Type /CMap /CMapName /" + codes +
                  " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>",
              CodeMap(font, codes, false));

  hb_blob_t *head = hb_face_reference_table(font.face, HB_TAG('h', 'e', 'a', 'd'));
  unsigned n = 0;
  const char *h = hb_blob_get_data(head, &n);
  double box[4] = {0, 0, 0, 0};
  // The box is four numbers from byte 36 of the 54-byte head table; with a shorter table it stays
  // zero. At 2048 units an em, 1024 becomes 500.
  for (int i = 0; i < 4 && n >= 54; i++) box[i] = Int16(h + 36 + 2 * i) * 1000.0 / font.upem;
  hb_blob_destroy(head);
  hb_font_extents_t e;
  hb_font_get_h_extents(font.font, &e);
  hb_position_t cap = 0;
  if (!hb_ot_metrics_get_position(font.font, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap)) cap = e.ascender;
  float slant = hb_style_get_value(font.font, HB_STYLE_TAG_SLANT_ANGLE);

  std::string d = "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [";
  for (int i = 0; i < 4; i++) AppendNumber(d, box[i], 0), d += i < 3 ? " " : "]";
  d += " /ItalicAngle ", AppendNumber(d, slant, 1);
  d += " /Ascent ", AppendNumber(d, e.ascender * 1000.0 / font.upem, 0);
  d += " /Descent ", AppendNumber(d, e.descender * 1000.0 / font.upem, 0);
  d += " /CapHeight ", AppendNumber(d, cap * 1000.0 / font.upem, 0);
  d += " /StemV 80 /";
  d += font.cff ? "FontFile3 " : "FontFile2 ";
  d += ObjectRef(program) + " >>";
  file.Object(descriptor, d);

  long common = 0;
  std::string widths = Widths(font, common);
  std::string c = std::string("<< /Type /Font /Subtype /") + (font.cff ? "CIDFontType0" : "CIDFontType2") +
                  " /BaseFont /" + name +
                  " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                  ObjectRef(descriptor) + " /DW ";
  AppendInt(c, common);
  c += " /W " + widths;
  if (!font.cff) c += " /CIDToGIDMap /Identity";
  c += " >>";
  file.Object(cid, c);

  file.Object(font.object, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                               " /Encoding " + ObjectRef(encoding) + " /DescendantFonts [" + ObjectRef(cid) +
                               "] /ToUnicode " + ObjectRef(unicode) + " >>");
}
