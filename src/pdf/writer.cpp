#include "pdf/writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "listing/chars.h"
#include "listing/composed.h"
#include "pdf/code_point.h"
#include "pdf/font_embed.h"
#include "pdf/invisible.h"
#include "pdf/paper.h"
#include "pdf/syntax.h"

namespace {

constexpr int kMarks = 32;
constexpr unsigned kNoteGrey = 0x555555;  // the folio and the note: legible, and not the listing's text

// What is drawn for a character: a control character or a stray byte is
// shown by a visible stand-in.
char32_t DrawnAs(char32_t cp) {
  if (cp == '\t' || cp == kIdeographicSpace) return ' ';
  if (cp < 0x20) return 0x2400 + cp;  // control pictures
  if (cp == 0x7F) return 0x2421;
  if ((cp >= 0x80 && cp < 0xA0) || cp >= 0x110000) return 0xFFFD;
  return cp;
}

// The print time as PDF's dates have it, or empty where it has no such
// form (a year outside 0 to 9999).
std::string DateOf(long long seconds) {
  time_t t = time_t(seconds);
  struct tm tm;
  char date[72] = "";  // room for any int the format takes
  if (gmtime_r(&t, &tm) && tm.tm_year >= -1900 && tm.tm_year <= 9999 - 1900) {
    std::snprintf(date, sizeof date, "D:%04d%02d%02d%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
  return date;
}

Binding BindingOf(const PdfRequest &r) {
  return {r.sides == 1 ? Binding::kLongEdge : r.sides == 2 ? Binding::kShortEdge : Binding::kOneSided, r.binding};
}

}  // namespace

// The sheet of the request's paper and font, turned when `landscape`,
// `up` listing pages a sheet.
Failed Writer::SheetFor(const PdfRequest &r, bool landscape, int up, SheetGeometry &sheet) {
  double width, height;
  FontMetrics metrics;
  if (Failed f = PaperSize(r.paper, width, height)) return f;
  if (Failed f = fonts_.Open(r.font, metrics)) return f;
  return SheetOf(width, height, landscape, up, r.columns, r.lines, metrics, BindingOf(r), sheet);
}

Failed Writer::Open(const PdfRequest &r) {
  req_ = r;
  title_ = r.title;
  if (Failed f = SheetFor(r, r.landscape != 0, r.up, front_)) return f;
  sheet_ = front_, back_ = front_.Back();
  return styler_.Open(r);
}

Failed Writer::Fill(const PdfRequest &r, long &columns, long &lines) {
  SheetGeometry upright;
  if (Failed f = SheetFor(r, false, 1, upright)) return f;
  TurnedPage(upright, BindingOf(r), columns, lines);
  return {};
}

void Writer::Start(int fd) {
  file_.Start(fd);
  structure_.Start(file_);
  for (int &form : totals_) form = file_.Reserve();
}

// The glyph of one character that takes `cols` cells, in a face (1 bold,
// 2 italic, 3 both), from the first font that has it (U+FFFD when none
// has).
const Writer::Drawn &Writer::GlyphOf(char32_t cp, int cols, int face) {
  uint32_t at = uint32_t(cp) | uint32_t(face) << 21;
  auto found = glyphs_.find(at);
  if (found != glyphs_.end()) return found->second;
  Drawn d;
  for (char32_t drawn : {DrawnAs(cp), char32_t(0xFFFD)}) {
    d.glyph = fonts_.Find(drawn, face);
    if (!d.glyph.font) continue;
    EmbeddedFont &f = *d.glyph.font;
    d.code = f.Code(d.glyph.id, drawn);
    if (!f.object) f.object = file_.Reserve();
    double width = double(WidthOf(f, d.glyph.id));  // as the document gives it
    d.advance = width;
    if (cols > 0 && width > 0) d.fit = cols * sheet_.cell / sheet_.size / (width / 1000);
    break;
  }
  return glyphs_.emplace(at, d).first->second;
}

// One line, its glyphs at their cells: a zero-width mark over the middle
// of the character before it, a blank in the face and colour of what was
// drawn last (it shows no ink), everything else as its span says.
void Writer::DrawLine(const StyledLine &styled) {
  const std::string &line = styled.text;
  if (listings_ == 1 && !contents_.empty()) LinkRow(line);
  long cols = Columns(line), across = std::max(req_.columns, 1L);
  double squeeze = cols > across ? double(across) / cols : 1, cell = sheet_.cell * squeeze;
  long col = 0;
  double base = 0;  // the middle of the last character with columns
  auto span = styled.spans.begin(), spans_end = styled.spans.end();
  for (size_t i = 0, len; i < line.size(); i += len) {
    int c;
    len = CharAt(line.data() + i, line.size() - i, c);
    while (span != spans_end && span->to <= i) span++;
    bool styled_here = span != spans_end && span->from <= i;
    bool blank = line[i] == ' ' || line[i] == '\t';
    int face = blank ? face_ : styled_here ? int(span->bold) | int(span->italic) << 1 : 0;
    unsigned rgb = blank ? rgb_ : styled_here ? span->rgb : 0;
    char32_t cp = CodePointOf(line.data() + i, len);
    if (c == 0 && DrawsNothing(cp)) continue;
    const Drawn &d = GlyphOf(cp, c, face);
    double x = double(col) * cell;
    if (c > 0) base = x + c * cell / 2;
    if (d.glyph.font) {
      double at = c > 0 ? x : base - d.glyph.middle * sheet_.size * squeeze;
      content_.Show(d.glyph.font->id, sheet_.size, d.fit * squeeze, rgb, d.code, d.advance, at, d.glyph.embolden);
      face_ = face, rgb_ = rgb;
    }
    col += c;
  }
}

// The page-to-sheet step, the one place that says where a listing page
// goes: each listing page, and each part of one that runs past a slot's
// lines, takes the next slot; a sheet holds `up` slots, left to right,
// then top to bottom, and is written once the next slot lies on a new
// one.  The next listing page thus lands on sheet (slot_ + 1) / up, from
// 0, unless it begins a listing that is to begin a sheet (--file-align).
// A sheet is labelled with the number of the listing page it begins with
// or goes on with, and an outline entry points to the sheet where its
// listing begins.  A slot that goes on with a page says so over it.
void Writer::NextSlot(bool continued) {
  DrawFolio();
  if (new_sheet_ && slot_ >= 0) slot_ += sheet_.up - 1 - slot_ % sheet_.up;
  new_sheet_ = false;
  if (++slot_ > 0 && slot_ % sheet_.up == 0) EndSheet();
  int at = int(slot_ % sheet_.up);
  if (at == 0) {
    sheet_ = SideOf(slot_ / sheet_.up);
    content_.Begin(sheet_.height, sheet_.pitch);
    structure_.AddSheet(file_, file_.Reserve(), label_);
  }
  folio_at_ = at, folio_form_ = (sheet_.alternates ? int(slot_ / sheet_.up % 2) * sheet_.up : 0) + at;
  folio_number_ = number_;
  if (!continued && !first_sheet_.count(number_)) first_sheet_[number_] = slot_ / sheet_.up;
  for (const std::string &entry : outline_) structure_.AddBookmark(entry, slot_ / sheet_.up);
  outline_.clear();
  if (continued) DrawNote(content_, file_line_ + " (continued)", sheet_.SlotX(at), sheet_.NoteY(at));
  content_.LineAt(sheet_.SlotX(at), sheet_.SlotY(at) + sheet_.ascent);
  row_ = 0;
}

// The sheet drawn, written: its content, then its page.
void Writer::EndSheet() {
  int content = file_.Reserve();
  file_.Stream(content, "", content_.End());
  std::string annots;
  for (int link : sheet_links_) annots += ObjectRef(link) + " ";
  if (!annots.empty()) annots = " /Annots [" + annots + "]";
  sheet_links_.clear();
  file_.Object(structure_.LastSheet(), "<< /Type /Page /Parent " + ObjectRef(structure_.ParentOfLast()) +
                                          " /Contents " + ObjectRef(content) + annots + " >>");
}

// A line of text outside the grid, in the note's size and grey, its
// blanks run together, cut at the slot's width.
void Writer::DrawNote(SheetContent &content, std::string_view text, double x, double y) {
  double size = sheet_.note_size, cell = NoteCell();
  long most = long(sheet_.slot_width / cell + 1e-9), col = 0;
  content.LineAt(x, y);
  for (size_t i = 0, len; i < text.size() && col < most; i += len) {
    int c;
    len = CharAt(text.data() + i, text.size() - i, c);
    bool blank = text[i] == ' ';
    if (blank && (col == 0 || text[i - 1] == ' ')) continue;
    if (col + c > most) break;
    const Drawn &d = GlyphOf(CodePointOf(text.data() + i, len), c, 0);
    if (d.glyph.font && c > 0)
      content.Show(d.glyph.font->id, size, d.fit, kNoteGrey, d.code, d.advance, double(col) * cell);
    col += c;
  }
}

// The folio of the slot done, under the middle of its grid: the page's
// number in the document up to the slash, then the form of their total.
void Writer::DrawFolio() {
  if (folio_at_ < 0) return;
  std::string number = std::to_string(folio_number_) + " /";
  DrawNote(content_, number, FolioSlash(sheet_, folio_at_) - double(number.size()) * NoteCell(), sheet_.FolioY(folio_at_));
  std::string form = "T";  // built so, GCC 12 sees no overlap in it (-Wrestrict)
  form += std::to_string(folio_form_);
  content_.DrawForm(form);
  folio_at_ = -1;
}

// The forms every folio ends with, one for each place of a sheet (of a
// front and of a back where the binding margin alternates): a blank and
// the document's pages.
void Writer::WriteTotals(long pages, std::string &forms) {
  std::string total = std::to_string(std::max(pages, number_));
  for (int form = 0; form < (sheet_.alternates ? 2 : 1) * sheet_.up; form++) {
    const SheetGeometry &side = SideOf(form / sheet_.up);
    int k = form % sheet_.up;
    SheetContent content;
    content.Begin(side.height, side.pitch);
    DrawNote(content, total, FolioSlash(side, k) + NoteCell(), side.FolioY(k));
    std::string box = "/Type /XObject /Subtype /Form /BBox [0 0 ";
    AppendNumber(box, sheet_.width, 4);
    box += ' ';
    AppendNumber(box, sheet_.height, 4);
    box += "] /Resources " + ObjectRef(structure_.Resources());
    file_.Stream(totals_[form], box, content.End());
    forms += "/T" + std::to_string(form) + " " + ObjectRef(totals_[form]) + " ";
  }
}

// A cell of the folio and the note, and where the folio's slash ends.
double Writer::NoteCell() const { return sheet_.cell / sheet_.size * sheet_.note_size; }
double Writer::FolioSlash(const SheetGeometry &side, int k) const {
  return side.SlotX(k) + side.grid_width / 2 + NoteCell() / 2;
}

// A line of the contents: a line of a row links to the first sheet of its
// listing, its box the line's cells.
void Writer::LinkRow(const std::string &line) {
  Piece piece = PieceOf(line, req_.margin);
  if (piece.kind == Piece::kFirst) record_++;
  if (piece.kind == Piece::kNone || record_ < 1 || size_t(record_) > contents_.size()) return;
  double x = content_.LineX(), y = content_.LineY() + sheet_.ascent - sheet_.pitch;
  links_.push_back({file_.Reserve(), x, y, x + double(Columns(line)) * sheet_.cell, y + sheet_.pitch,
                    contents_[size_t(record_) - 1]});
  sheet_links_.push_back(links_.back().object);
}

// Each link, to the first sheet of its page; one whose page was not kept
// leads nowhere.
void Writer::WriteLinks() {
  for (const Link &l : links_) {
    std::string s = "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [";
    for (double v : {l.x0, l.y0, l.x1, l.y1}) AppendNumber(s, v, 2), s += ' ';
    s += ']';
    auto sheet = first_sheet_.find(l.page);
    if (sheet != first_sheet_.end()) s += " /Dest [" + ObjectRef(structure_.SheetObject(sheet->second)) + " /XYZ null null null]";
    file_.Object(l.object, s + " >>");
  }
}

void Writer::Mark(long page, const char *bookmark) { styler_.Mark(page, bookmark, add_to_page_); }

// One line of the listing, taken into its page; or a mark for the next
// listing page.  A page's lines are held until it ends, so that a page a
// little longer than a slot closes up on its one slot, or until it is
// longer than that and flows on.
void Writer::AddToPage(const StyledLine &line) {
  if (line.page > 0) {
    next_label_ = line.page;
    if (!line.bookmark.empty()) outline_.push_back(line.bookmark), new_sheet_ = req_.file_sheet, listings_++;
    return;
  }
  if (line.text == kPageBreak) return EndPage();
  if (!page_open_) {
    label_ = next_label_ ? next_label_ : label_ ? label_ + 1 : 0;
    number_ = next_label_ ? next_label_ : number_ + 1;
    next_label_ = 0;
    page_open_ = true, flowing_ = false, placed_ = false;
    file_line_.clear();
  }
  if (file_line_.empty()) file_line_ = line.text;
  if (flowing_) return Flow(line);
  held_.push_back(line);
  if (long(held_.size()) <= sheet_.spill) return;
  flowing_ = true;
  for (const StyledLine &held : held_) Flow(held);
  held_.clear();
}

// The next line of a page that flows on: a slot's lines, then the next slot.
void Writer::Flow(const StyledLine &line) {
  if (!placed_ || row_ == sheet_.capacity) NextSlot(placed_);
  else content_.NextLine();
  placed_ = true;
  if (!line.text.empty() && file_.Error() == 0) DrawLine(line);
  row_++;
}

// The page ends: what is held goes on one slot, closed up when it is
// longer than the slot's lines.
void Writer::EndPage() {
  if (page_open_ && !held_.empty()) {
    long lines = long(held_.size());
    double pitch = sheet_.PitchOf(lines);
    NextSlot(false);
    content_.SetPitch(pitch);
    for (long row = 0; row < lines; row++) {
      if (row > 0) content_.NextLine();
      if (!held_[size_t(row)].text.empty() && file_.Error() == 0) DrawLine(held_[size_t(row)]);
    }
    content_.SetPitch(sheet_.pitch);
    row_ = lines;
  }
  held_.clear();
  page_open_ = false;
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
  for (const char *end = s + n; s < end && file_.Error() == 0;) {
    const char *nl = static_cast<const char *>(std::memchr(s, '\n', size_t(end - s)));
    Append({s, size_t((nl ? nl : end) - s)}, nl != nullptr);
    if (!nl) break;
    styler_.Put(std::move(partial_), add_to_page_);
    partial_.clear();
    checked_ = 0, marks_ = 0;
    s = nl + 1;
  }
  return file_.Error();
}

// The last sheet, the fonts and the document's structure.
int Writer::Finish(long pages) {
  if (file_.Error() == 0) {
    Append({}, true);
    if (!partial_.empty()) styler_.Put(std::move(partial_), add_to_page_);
    styler_.Finish(add_to_page_);
    EndPage();
    DrawFolio();
    if (slot_ >= 0) EndSheet();
    std::string forms;
    WriteTotals(pages, forms);
    WriteLinks();
    std::string fonts;
    for (const auto &f : fonts_.All()) {
      if (!f->object) continue;
      EmbedFont(file_, *f);
      fonts += "/F" + std::to_string(f->id) + " " + ObjectRef(f->object) + " ";
    }
    return structure_.Finish(file_, sheet_.width, sheet_.height, fonts, forms, title_, DateOf(req_.date));
  }
  return file_.Close();
}
