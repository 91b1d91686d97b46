// The PDF writer: draws the composed listing, every listing page in a
// slot of a sheet (one a sheet, or 2 or 4 with --up), every character on
// a fixed grid of cells.
//
//     x = slot x + column * cell      y = slot y + line * pitch + ascent
//
// The font size and the pitch are one for the whole document: the
// largest size, up to 12 pt, at which a nominal page (its widest line and
// its lines) fits inside a slot, the slots side by side inside the
// margins with a gutter between them.  A page that runs longer than a
// slot's lines goes on in the next slot, as a printer goes on on the next
// sheet; a line that runs wider is drawn condensed, so no ink falls
// outside its slot.  Glyphs come from the chosen font, or from the
// fallback font fontconfig picks for a character it lacks (CJK, emoji);
// each character's font and glyph are looked up once a face (the bold and
// italic of highlighting come from the same family).  Glyphs are drawn in
// runs of one face and colour, in the order of the text so that it is
// copied in that order; a run goes on over lines, so a plain page is one.
// A character keeps at most kMarks zero-width marks on its cell, the rest
// left out, so a line is held in memory only as long as its columns make
// it, whatever the input.

#include "pdf/abi.h"

#include <algorithm>
#include <cairo-pdf.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <paper.h>
#include <pango/pangocairo.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "io/stream.h"
#include "listing/chars.h"
#include "listing/composed.h"
#include "pdf/invisible.h"
#include "pdf/styler.h"

namespace {

constexpr double kMargin = 36, kGutter = 18, kMaxSize = 12, kMinSize = 1;
constexpr int kMarks = 32;
constexpr size_t kBlock = 1 << 16;

struct Glyph {
  cairo_font_face_t *face;
  unsigned long index;
  double fit;     // its width scaled so that its advance is its cells exactly
  double middle;  // the middle of its ink, in ems from its origin
};

class Writer {
 public:
  bool Open(const PdfRequest &r, std::string &why);
  bool Fill(const PdfRequest &r, long &columns, long &lines, std::string &why);
  void Start(int fd);
  int Write(const char *s, size_t n);
  void Mark(long page, const char *bookmark);
  int Finish(std::string &why);
  int Fail(int err) { return err_ = err_ ? err_ : err; }
  ~Writer();

 private:
  bool Paper(const PdfRequest &r, std::string &why);
  bool Font(const PdfRequest &r, std::string &why);
  bool Grid(const PdfRequest &r, std::string &why);
  const Glyph &GlyphOf(std::string_view ch, int cols, int face);
  void Take(const StyledLine &line);
  void NextSlot();
  void MarkSheet();
  void DrawLine(const StyledLine &line, double y);
  void DrawRun();
  void Append(std::string_view bytes, bool ends);
  void Check(cairo_status_t status);

  static cairo_status_t Out(void *self, const unsigned char *data, unsigned int n);
  void Flush();

  PdfRequest req_{};
  std::string title_;
  double width_ = 0, height_ = 0, size_ = 0, advance_ = 0, ascent_ = 0, height_em_ = 0;
  PangoFontMap *map_ = nullptr;
  PangoContext *context_ = nullptr;
  cairo_surface_t *surface_ = nullptr;
  cairo_t *cr_ = nullptr;
  std::unordered_map<uint32_t, Glyph> glyphs_;  // by code point (a stray byte b by 0x110000 + b), and face << 21
  std::string partial_;    // the line being taken
  size_t checked_ = 0;     // its bytes whose marks are counted
  int marks_ = 0;          // zero-width characters since the last with columns
  // The run being drawn: glyphs of one face, width and colour, in the
  // order of the text (so that it is copied in that order), which may go
  // on over lines.  A blank (a space or a tab, drawn as no ink) goes on
  // in the run's face and colour, or where it begins a line takes those
  // of what follows it, so that it breaks no run.
  struct Run {
    const Glyph *glyph = nullptr;  // its face and fit
    int face = 0;                  // 1 bold, 2 italic
    double squeeze = 1;
    unsigned rgb = 0;
    std::vector<cairo_glyph_t> glyphs;
  } run_;
  cairo_font_face_t *drawn_face_ = nullptr;  // what the last run set
  double drawn_scale_ = 0;
  unsigned drawn_rgb_ = 0;
  Styler styler_;
  Styler::Draw take_ = [this](const StyledLine &line) { Take(line); };
  int across_ = 1, down_ = 1;       // slots of a sheet
  double slot_w_ = 0, slot_h_ = 0;  // and their size
  long capacity_ = 0;               // lines of a slot
  long slot_ = -1, row_ = 0;        // the slot being drawn (-1: none yet) and its next line
  double x0_ = 0, y0_ = 0;          // where that slot begins
  bool page_open_ = false;          // its listing page goes on
  bool new_sheet_ = false;          // the next listing page begins a listing on a sheet of its own
  std::string label_;               // of the next listing page
  std::vector<std::string> outline_;  // entries that point to the sheet of the next listing page
  int fd_ = -1, err_ = 0;
  char block_[kBlock];  // what Cairo wrote that is not yet written: its first held_ bytes
  size_t held_ = 0;
  char end_[6] = {};  // the last bytes Cairo wrote: it ends a document it completes with "%%EOF\n"
};

// The sheet: the paper named, else the system's, else A4.
bool Writer::Paper(const PdfRequest &r, std::string &why) {
  paperinit();
  char *system = r.paper ? nullptr : systempapername();
  std::string name = r.paper ? r.paper : system ? system : "a4";
  free(system);
  const struct paper *p = paperinfo(name.c_str());
  if (!p) {
    why = (r.paper ? "--paper '" : "the system's paper '") + name + "': not a paper name that libpaper knows";
    paperdone();
    return false;
  }
  width_ = paperpswidth(p);
  height_ = paperpsheight(p);
  paperdone();
  if ((r.up == 2) != (r.landscape != 0)) std::swap(width_, height_);  // 2 up is landscape, --landscape turns it
  return true;
}

// The font and the size: the largest up to 12 pt at which the nominal
// page fits.  The family is what fontconfig makes of the name (a generic
// one, as "monospace", included), and must be monospaced.
bool Writer::Font(const PdfRequest &r, std::string &why) {
  map_ = pango_cairo_font_map_new();
  context_ = pango_font_map_create_context(map_);
  pango_cairo_context_set_resolution(context_, 72);
  PangoFontDescription *desc = pango_font_description_from_string(r.font);
  pango_font_description_set_family(desc, r.font);
  pango_font_description_set_absolute_size(desc, 100 * PANGO_SCALE);
  PangoFont *font = pango_font_map_load_font(map_, context_, desc);
  PangoFontDescription *found = font ? pango_font_describe(font) : nullptr;
  const char *name = found ? pango_font_description_get_family(found) : nullptr;
  std::string family = name ? name : "";
  bool named = g_ascii_strcasecmp(family.c_str(), r.font) == 0;
  PangoFontFamily *kind = font ? pango_font_face_get_family(pango_font_get_face(font)) : nullptr;
  bool mono = kind && pango_font_family_is_monospace(kind);  // fontconfig's spacing
  if (mono) {
    PangoFontMetrics *m = pango_font_get_metrics(font, nullptr);
    hb_font_t *hb = pango_font_get_hb_font(font);
    hb_codepoint_t zero;
    int xs, ys;
    hb_font_get_scale(hb, &xs, &ys);
    advance_ = hb_font_get_nominal_glyph(hb, '0', &zero) ? double(hb_font_get_glyph_h_advance(hb, zero)) / xs
                                                         : pango_font_metrics_get_approximate_digit_width(m) / double(PANGO_SCALE) / 100;
    ascent_ = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE) / 100;
    height_em_ = ascent_ + pango_font_metrics_get_descent(m) / double(PANGO_SCALE) / 100;
    pango_font_metrics_unref(m);
  }
  if (found) pango_font_description_free(found);
  if (font) g_object_unref(font);
  if (!mono) {
    why = std::string("--font '") + r.font + (named ? "': not a monospaced family" : "': no such font family");
    pango_font_description_free(desc);
    return false;
  }
  bool fits = Grid(r, why);
  pango_font_description_set_absolute_size(desc, size_ * PANGO_SCALE);
  pango_context_set_font_description(context_, desc);
  pango_font_description_free(desc);
  return fits;
}

// The slots of a sheet: 2 up side by side on a landscape sheet (one
// above the other on a portrait one), 4 up in two rows of two; the size
// at which a nominal page fits a slot, and the lines a slot then holds.
bool Writer::Grid(const PdfRequest &r, std::string &why) {
  across_ = r.up == 4 || (r.up == 2 && width_ > height_) ? 2 : 1;
  down_ = r.up / across_;
  slot_w_ = (width_ - 2 * kMargin - (across_ - 1) * kGutter) / across_;
  slot_h_ = (height_ - 2 * kMargin - (down_ - 1) * kGutter) / down_;
  double across = slot_w_ / (double(std::max(r.columns, 1L)) * advance_);
  double down = slot_h_ / (double(std::max(r.lines, 1L)) * height_em_);
  size_ = std::min({kMaxSize, across, down});
  capacity_ = std::max(r.lines, long(slot_h_ / (height_em_ * size_) + 1e-9));
  if (size_ >= kMinSize) return true;
  why = "--pdf: a page of " + std::to_string(r.columns) + " columns and " + std::to_string(r.lines) +
        " lines does not fit the paper in a font of 1 pt or more";
  return false;
}

// Text as Cairo's metadata and outline must have it: UTF-8, a stray byte
// shown as U+FFFD.
std::string Utf8(const std::string &text) {
  char *valid = g_utf8_make_valid(text.data(), gssize(text.size()));
  std::string made = valid;
  g_free(valid);
  return made;
}

bool Writer::Open(const PdfRequest &r, std::string &why) {
  req_ = r;
  title_ = Utf8(r.title);
  return Paper(r, why) && Font(r, why) && styler_.Open(r, why);
}

// The sheet upright sets the size; the page at that size fills the sheet
// turned, one page a sheet.
bool Writer::Fill(const PdfRequest &r, long &columns, long &lines, std::string &why) {
  PdfRequest upright = r;
  upright.landscape = 0;
  upright.up = 1;
  if (!Paper(upright, why) || !Font(upright, why)) return false;
  columns = long((height_ - 2 * kMargin) / (advance_ * size_) + 1e-9);
  lines = long((width_ - 2 * kMargin) / (height_em_ * size_) + 1e-9);
  return true;
}

// Cairo's output, in many small pieces, is written in blocks of kBlock.
// A failed write is kept in err_, which ends the listing and is told at
// the end; what cairo writes after it goes nowhere.  Cairo is not told:
// its PDF surface crashes finishing a document with an outline once its
// stream has failed.  The last bytes are kept, to tell a document that
// cairo did not end.
cairo_status_t Writer::Out(void *self, const unsigned char *data, unsigned int n) {
  Writer *w = static_cast<Writer *>(self);
  if (w->held_ + n > kBlock) w->Flush();
  if (w->err_ == 0 && n > kBlock) w->err_ = WriteAll(w->fd_, reinterpret_cast<const char *>(data), n);
  else if (w->err_ == 0) std::memcpy(w->block_ + w->held_, data, n), w->held_ += n;
  for (unsigned i = n > sizeof w->end_ ? n - sizeof w->end_ : 0; i < n; i++) {
    std::memmove(w->end_, w->end_ + 1, sizeof w->end_ - 1);
    w->end_[sizeof w->end_ - 1] = char(data[i]);
  }
  return CAIRO_STATUS_SUCCESS;
}

void Writer::Flush() {
  if (err_ == 0) err_ = WriteAll(fd_, block_, held_);
  held_ = 0;
}

// A failure of Cairo (out of memory, say) fails the run: the failed write
// that caused it, else ENOMEM or EIO.
void Writer::Check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) Fail(status == CAIRO_STATUS_NO_MEMORY ? ENOMEM : EIO);
}

// The document's title, creator and date; the date is left out (an empty
// one, else Cairo writes the time of the run) where it has no ISO 8601
// form (a year outside 0 to 9999).
void Writer::Start(int fd) {
  fd_ = fd;
  surface_ = cairo_pdf_surface_create_for_stream(Out, this, width_, height_);
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title_.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "qlncl");
  time_t t = time_t(req_.date);
  struct tm tm;
  char date[32] = "";
  if (gmtime_r(&t, &tm) && tm.tm_year >= -1900 && tm.tm_year <= 9999 - 1900) {
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE, date);
  cr_ = cairo_create(surface_);
  Check(cairo_status(cr_));
}

// The code point of one character (from CharAt), and what is drawn for
// it: a control character or a stray byte is shown by a visible stand-in.
uint32_t Key(std::string_view ch) {
  unsigned char b = static_cast<unsigned char>(ch[0]);
  return ch.size() == 1 ? (b < 0x80 ? b : 0x110000 + b) : g_utf8_get_char(ch.data());
}

gunichar Shown(uint32_t key) {
  if (key == '\t' || key == kIdeographicSpace) return ' ';
  if (key < 0x20) return 0x2400 + key;  // control pictures
  if (key == 0x7F) return 0x2421;
  if ((key >= 0x80 && key < 0xA0) || key >= 0x110000) return 0xFFFD;
  return key;
}

// The glyph of one character that takes `cols` cells, in a face (1 bold,
// 2 italic, 3 both), from the first font that has it (U+FFFD when none
// has).
const Glyph &Writer::GlyphOf(std::string_view ch, int cols, int face) {
  uint32_t key = Key(ch);
  auto found = glyphs_.find(key | uint32_t(face) << 21);
  if (found != glyphs_.end()) return found->second;
  Glyph g{nullptr, 0, 1, 0};
  for (gunichar cp : {Shown(key), gunichar(0xFFFD)}) {
    char text[8];
    int len = g_unichar_to_utf8(cp, text);
    PangoAttrList *attrs = pango_attr_list_new();
    if (face & 1) pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    if (face & 2) pango_attr_list_insert(attrs, pango_attr_style_new(PANGO_STYLE_ITALIC));
    GList *items = pango_itemize(context_, text, 0, len, attrs, nullptr);
    PangoFont *font = items ? static_cast<PangoItem *>(items->data)->analysis.font : nullptr;
    hb_font_t *hb = font ? pango_font_get_hb_font(font) : nullptr;
    hb_codepoint_t index;
    hb_glyph_extents_t ink;
    if (hb && hb_font_get_nominal_glyph(hb, cp, &index) && hb_font_get_glyph_extents(hb, index, &ink)) {
      int xs, ys;
      hb_font_get_scale(hb, &xs, &ys);
      double em = double(hb_font_get_glyph_h_advance(hb, index)) / xs;
      cairo_scaled_font_t *scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
      Check(scaled ? cairo_scaled_font_status(scaled) : CAIRO_STATUS_NO_MEMORY);
      g.face = cairo_font_face_reference(cairo_scaled_font_get_font_face(scaled));
      g.index = index;
      if (cols > 0 && em > 0) g.fit = cols * advance_ / em;
      g.middle = (ink.x_bearing + ink.width / 2.0) / xs;
    }
    g_list_free_full(items, [](void *item) { pango_item_free(static_cast<PangoItem *>(item)); });
    pango_attr_list_unref(attrs);
    if (g.face) break;
  }
  return glyphs_.emplace(key | uint32_t(face) << 21, g).first->second;
}

// Draws the run, setting only what changed since the last one.
void Writer::DrawRun() {
  if (run_.glyphs.empty()) return;
  double x_scale = size_ * run_.squeeze * run_.glyph->fit;
  if (run_.glyph->face != drawn_face_ || x_scale != drawn_scale_) {
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, x_scale, size_);
    cairo_set_font_face(cr_, run_.glyph->face);
    cairo_set_font_matrix(cr_, &m);
    drawn_face_ = run_.glyph->face, drawn_scale_ = x_scale;
  }
  if (run_.rgb != drawn_rgb_) {
    cairo_set_source_rgb(cr_, (run_.rgb >> 16) / 255.0, (run_.rgb >> 8 & 0xFF) / 255.0, (run_.rgb & 0xFF) / 255.0);
    drawn_rgb_ = run_.rgb;
  }
  cairo_show_glyphs(cr_, run_.glyphs.data(), int(run_.glyphs.size()));
  run_.glyphs.clear();
}

// One line at its baseline y, its glyphs put in runs.
void Writer::DrawLine(const StyledLine &styled, double y) {
  const std::string &line = styled.text;
  long cols = Columns(line), across = std::max(req_.columns, 1L);
  double squeeze = cols > across ? double(across) / cols : 1, cell = advance_ * size_ * squeeze;
  long col = 0;
  double base = x0_;  // the middle of the last character with columns
  auto span = styled.spans.begin(), spans_end = styled.spans.end();
  size_t lead = line.find_first_not_of(" \t");  // the blanks before it take its face and colour
  if (lead == std::string::npos) lead = 0;
  for (size_t i = 0, len; i < line.size(); i += len) {
    int c;
    len = CharAt(line.data() + i, line.size() - i, c);
    size_t at = i < lead ? lead : i;
    while (span != spans_end && span->to <= at) span++;
    bool styled_here = span != spans_end && span->from <= at;
    bool blank = at == i && (line[i] == ' ' || line[i] == '\t') && !run_.glyphs.empty() && run_.squeeze == squeeze;
    int face = blank ? run_.face : styled_here ? int(span->bold) | int(span->italic) << 1 : 0;
    unsigned rgb = blank ? run_.rgb : styled_here ? span->rgb : 0;
    if (c == 0 && DrawsNothing(Key(std::string_view(line.data() + i, len)))) continue;
    const Glyph &g = GlyphOf(std::string_view(line.data() + i, len), c, face);
    double x = x0_ + double(col) * cell;
    if (c > 0) base = x + c * cell / 2;
    if (g.face) {
      if (run_.glyph && (run_.glyph->face != g.face || run_.glyph->fit != g.fit || run_.rgb != rgb ||
                         run_.squeeze != squeeze || run_.glyphs.size() >= 1 << 16)) {
        DrawRun();
      }
      if (run_.glyphs.empty()) run_.glyph = &g, run_.face = face, run_.squeeze = squeeze, run_.rgb = rgb;
      // a zero-width mark goes over the character before it
      run_.glyphs.push_back({g.index, c > 0 ? x : base - g.middle * size_ * squeeze, y});
    }
    col += c;
  }
}

// The page-to-sheet step, the one place that says where a listing page
// goes: each listing page, and each part of one that runs past a slot's
// lines, takes the next slot; a sheet holds `up` slots, left to right,
// then top to bottom, and is shown once the next slot lies on a new one.
// The next listing page thus lands on sheet (slot_ + 1) / up, from 0,
// unless it begins a listing that is to begin a sheet (--file-align).
void Writer::NextSlot() {
  DrawRun();
  if (new_sheet_ && slot_ >= 0) slot_ += req_.up - 1 - slot_ % req_.up;  // the rest of this sheet left blank
  new_sheet_ = false;
  if (++slot_ > 0 && slot_ % req_.up == 0) cairo_show_page(cr_), Check(cairo_status(cr_));
  MarkSheet();
  long at = slot_ % req_.up;
  x0_ = kMargin + double(at % across_) * (slot_w_ + kGutter);
  y0_ = kMargin + double(at / across_) * (slot_h_ + kGutter);
  row_ = 0;
}

// A sheet is labelled with the number of its first listing page, and an
// outline entry points to the sheet where its listing begins.  Entries
// must be UTF-8: a stray byte of a path shows as U+FFFD.
void Writer::MarkSheet() {
  if (slot_ % req_.up == 0 && !label_.empty()) cairo_pdf_surface_set_page_label(surface_, label_.c_str());
  std::string link = "page=" + std::to_string(slot_ / req_.up + 1);
  for (const std::string &entry : outline_)
    cairo_pdf_surface_add_outline(surface_, CAIRO_PDF_OUTLINE_ROOT, Utf8(entry).c_str(), link.c_str(), {});
  label_.clear();
  outline_.clear();
}

void Writer::Mark(long page, const char *bookmark) { styler_.Mark(page, bookmark, take_); }

// One line of the listing, in the slot of its page at its line; or a mark
// for the next listing page.
void Writer::Take(const StyledLine &line) {
  if (line.page > 0) {
    label_ = std::to_string(line.page);
    if (!line.bookmark.empty()) outline_.push_back(line.bookmark), new_sheet_ = req_.file_sheet;
    return;
  }
  if (line.text == kPageBreak) {
    page_open_ = false;
    return;
  }
  if (!page_open_ || row_ == capacity_) NextSlot();
  page_open_ = true;
  if (!line.text.empty() && err_ == 0) DrawLine(line, y0_ + double(row_) * height_em_ * size_ + ascent_ * size_);
  row_++;
}

// Bytes of the line being taken, each zero-width character past kMarks
// on one cell left out.  Until the line ends, its last 3 bytes wait for
// the rest of their character.
void Writer::Append(std::string_view bytes, bool ends) {
  partial_.append(bytes);
  size_t upto = ends ? partial_.size() : partial_.size() - std::min(partial_.size(), size_t(3));
  size_t kept = checked_, i = checked_;
  while (i < upto) {
    int c;
    size_t len = CharAt(partial_.data() + i, partial_.size() - i, c);
    marks_ = c > 0 ? 0 : marks_ + 1;
    if (marks_ <= kMarks && kept != i) std::memmove(partial_.data() + kept, partial_.data() + i, len);
    if (marks_ <= kMarks) kept += len;
    i += len;
  }
  partial_.erase(kept, i - kept);
  checked_ = kept;
}

int Writer::Write(const char *s, size_t n) {
  for (const char *end = s + n; s < end && err_ == 0;) {
    const char *nl = static_cast<const char *>(std::memchr(s, '\n', size_t(end - s)));
    Append({s, size_t((nl ? nl : end) - s)}, nl != nullptr);
    if (!nl) break;
    styler_.Put(std::move(partial_), take_);
    partial_.clear();
    checked_ = 0, marks_ = 0;
    s = nl + 1;
  }
  return err_;
}

int Writer::Finish(std::string &) {
  if (err_ == 0) {
    Append({}, true);
    if (!partial_.empty()) styler_.Put(std::move(partial_), take_);
    styler_.Finish(take_);
    DrawRun();
    if (slot_ >= 0) cairo_show_page(cr_);
    Check(cairo_status(cr_));
  }
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_surface_finish(surface_);
  Flush();
  Check(cairo_surface_status(surface_));
  if (std::memcmp(end_, "%%EOF\n", sizeof end_) != 0) Fail(EIO);  // a failure Cairo did not tell
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  if (close(fd_) != 0 && err_ == 0) err_ = errno;
  fd_ = -1;
  return err_;
}

Writer::~Writer() {
  for (auto &[ch, g] : glyphs_)
    if (g.face) cairo_font_face_destroy(g.face);
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
  if (fd_ >= 0) close(fd_);
  if (context_) g_object_unref(context_);
  if (map_) g_object_unref(map_);
}

// No exception crosses the module's interface: each becomes the failure
// it is (out of memory) told the C way.
int Failure() {
  try {
    throw;
  } catch (const std::bad_alloc &) {
    return ENOMEM;
  } catch (...) {
    return EIO;
  }
}

}  // namespace

extern "C" {

void *qlncl_pdf_open(const PdfRequest *request, char *why, size_t size) {
  Writer *w = nullptr;
  std::string reason;
  try {
    w = new Writer;
    if (w->Open(*request, reason)) return w;
    std::snprintf(why, size, "%s", reason.c_str());
  } catch (...) {
    std::snprintf(why, size, "--pdf: %s", std::strerror(Failure()));  // with nothing more to allocate
  }
  delete w;
  return nullptr;
}

int qlncl_pdf_fill(const PdfRequest *request, long *columns, long *lines, char *why, size_t size) {
  std::string reason;
  bool filled = false;
  try {
    Writer w;
    filled = w.Fill(*request, *columns, *lines, reason);
  } catch (...) {
    reason = std::string("--pdf: ") + std::strerror(Failure());
  }
  if (!filled) std::snprintf(why, size, "%s", reason.c_str());
  return filled;
}

void qlncl_pdf_start(void *w, int fd) {
  try {
    static_cast<Writer *>(w)->Start(fd);
  } catch (...) {
    static_cast<Writer *>(w)->Fail(Failure());
  }
}

int qlncl_pdf_write(void *w, const char *bytes, size_t n) {
  try {
    return static_cast<Writer *>(w)->Write(bytes, n);
  } catch (...) {
    return static_cast<Writer *>(w)->Fail(Failure());
  }
}

void qlncl_pdf_mark(void *w, long page, const char *bookmark) {
  try {
    static_cast<Writer *>(w)->Mark(page, bookmark);
  } catch (...) {
    static_cast<Writer *>(w)->Fail(Failure());
  }
}

int qlncl_pdf_finish(void *w, char *why, size_t size) {
  std::string reason;
  int err;
  try {
    err = static_cast<Writer *>(w)->Finish(reason);
  } catch (...) {
    err = static_cast<Writer *>(w)->Fail(Failure());
  }
  std::snprintf(why, size, "%s", reason.c_str());
  delete static_cast<Writer *>(w);
  return err;
}
}
