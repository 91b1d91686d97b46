// The PDF writer: draws the composed listing, every listing page in a
// slot of a sheet (one a sheet, or 2 or 4 with --up), every character on
// the grid of cells that the sheet's geometry gives (pdf/geometry.h).
//
// A page that runs longer than a slot's lines goes on in the next slot,
// as a printer goes on on the next sheet; a line that runs wider is drawn
// condensed, so no ink falls outside its slot.  Glyphs come from the
// chosen font, or from the fallback font fontconfig picks for a character
// it lacks (CJK, emoji); each character's font and glyph are looked up
// once a face (the bold and italic of highlighting come from the same
// family).  A character keeps at most kMarks zero-width marks on its
// cell, the rest left out, so a line is held in memory only as long as
// its columns make it, whatever the input.  Each sheet is written as soon
// as it is drawn.
#ifndef QLNCL_PDF_WRITER_H
#define QLNCL_PDF_WRITER_H

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/failure.h"
#include "pdf/abi.h"
#include "pdf/content.h"
#include "pdf/fonts.h"
#include "pdf/geometry.h"
#include "pdf/pdf_file.h"
#include "pdf/structure.h"
#include "pdf/styler.h"

class Writer {
 public:
  Failed Open(const PdfRequest &r);
  // The page that fills the sheet turned (geometry.h's TurnedPage).
  Failed Fill(const PdfRequest &r, long &columns, long &lines);
  void Start(int fd);
  int Write(const char *s, size_t n);
  void Mark(long page, const char *bookmark);
  // The pages the rows of the contents link to (abi.h).
  void Contents(const long *pages, size_t n) { contents_.assign(pages, pages + n); }
  // 0, or the errno of a failed write.
  int Finish(long pages);
  int Fail(int err) { return file_.Fail(err); }

 private:
  // A character's glyph as drawn: scaled so that its advance is its
  // cells exactly.
  struct Drawn {
    Glyph glyph;
    double fit = 1;     // the scale that makes its advance its cells
    double advance = 0;  // in thousandths of an em
    uint32_t code = 0;   // in its font's text
  };
  Failed SheetFor(const PdfRequest &r, bool landscape, int up, SheetGeometry &sheet);
  const Drawn &GlyphOf(char32_t cp, int cols, int face);
  void AddToPage(const StyledLine &line);
  void Flow(const StyledLine &line);
  void EndPage();
  void NextSlot(bool continued);
  void EndSheet();
  void DrawLine(const StyledLine &line);
  void DrawNote(SheetContent &content, std::string_view text, double x, double y);
  void DrawFolio();
  void WriteTotals(long pages, std::string &forms);
  double NoteCell() const;
  double FolioSlash(const SheetGeometry &side, int k) const;
  void Append(std::string_view bytes, bool ends);
  void LinkRow(const std::string &line);
  void WriteLinks();

  PdfRequest req_{};
  std::string title_;
  SheetGeometry sheet_;          // of the sheet being drawn: a front's or a back's
  SheetGeometry front_, back_;   // where the binding margin is on one and the other
  // Sheet `n`'s (from 0): the even ones are fronts.
  const SheetGeometry &SideOf(long n) const { return n % 2 ? back_ : front_; }
  Fonts fonts_;
  std::unordered_map<uint32_t, Drawn> glyphs_;  // by code point (a stray byte b by 0x110000 + b), and face << 21
  PdfFile file_;
  DocumentStructure structure_;
  SheetContent content_;
  Styler styler_;
  Styler::Draw add_to_page_ = [this](const StyledLine &line) { AddToPage(line); };
  std::string partial_;    // the line whose end has not come yet
  size_t checked_ = 0;     // its bytes whose marks are counted
  int marks_ = 0;          // zero-width characters since the last with columns
  int face_ = 0;           // of the last glyph drawn, which a blank keeps
  unsigned rgb_ = 0;       // and its colour
  long slot_ = -1, row_ = 0;  // the slot being drawn (-1: none yet) and its next line
  bool page_open_ = false;    // its listing page goes on
  bool new_sheet_ = false;    // the next listing page begins a listing on a sheet of its own
  long next_label_ = 0;       // of the next listing page, when marked
  long label_ = 0;            // of the page being drawn
  long number_ = 0;           // the document's number of the page being drawn
  // The lines of the page being taken, held while it may yet fit one slot
  // closed up (at most sheet_.spill of them); once it is longer, it flows
  // on over slots as it comes.
  std::vector<StyledLine> held_;
  bool flowing_ = false, placed_ = false;  // the page flows on; a line of it is drawn
  std::string file_line_;                  // the page's first line with text: its file and page
  // The folio of the slot being drawn: its place and its page, drawn once
  // the slot is done; the total it ends with is a form of each place, of
  // a front and a back (objects totals_), written at the end once the
  // document is.
  int folio_at_ = -1, folio_form_ = 0;  // none; the form of its total
  long folio_number_ = 0;
  int totals_[8] = {};
  std::vector<std::string> outline_;  // entries that point to the sheet of the next listing page
  // The contents' rows as links: the page each row's listing begins on,
  // how many listings have begun (the contents is the first), the record
  // of the contents being drawn (0: its heading), the first sheet of
  // each page a row links to, and the links, each on its sheet, written
  // at the end.
  std::vector<long> contents_;
  int listings_ = 0;
  long record_ = -1;
  std::unordered_map<long, long> first_sheet_;
  struct Link {
    int object;
    double x0, y0, x1, y1;
    long page;
  };
  std::vector<Link> links_;
  std::vector<int> sheet_links_;  // the objects of the sheet being drawn's links
};

#endif
