// A sheet's content: one text object, its lines one after another (T*,
// or ' where a line begins with a run), glyphs in runs of one font, scale
// and colour, each of which is set only when it changes.  A glyph is placed where it is asked for: the text's
// own advance takes it there when it can, else a shift inside the run.
#ifndef QLNCL_PDF_CONTENT_H
#define QLNCL_PDF_CONTENT_H

#include <cstdint>
#include <string>

class SheetContent {
 public:
  // A new sheet `height` points high, lines `pitch` apart.
  void Begin(double height, double pitch);
  // The next line begins at x, its baseline at y, from the sheet's top left.
  void LineAt(double x, double y);
  // The next line, a pitch below the last.
  void NextLine();
  // Lines `pitch` apart from here on.
  void SetPitch(double pitch);
  // A glyph of font `id` by its code (EmbeddedFont::Code) at size and
  // horizontal scale, whose advance is `advance` thousandths of an em, at
  // x on the line, in colour rgb; emboldened, its outline stroked too, a
  // 24th of an em wide (as FreeType emboldens a glyph).
  void Show(int id, double size, double scale, unsigned rgb, uint32_t code, double advance, double x,
            bool embolden = false);
  // Where the current line begins, in PDF's space: x, and its baseline.
  double LineX() const { return line_x_; }
  double LineY() const { return line_y_; }
  // Form `name` (a resource) drawn after the text.
  void DrawForm(const std::string &name);
  // The sheet's content stream.
  const std::string &End();

 private:
  void CloseRun();
  void MoveDown();
  void SetColour(unsigned rgb, const char *fill, const char *stroke);

  std::string s_;
  double height_ = 0, pitch_ = 0;
  double line_x_ = 0, line_y_ = 0;  // where the current line begins, in PDF's space
  double pen_ = 0;                  // where the next glyph goes without a shift, from the line's start
  int font_ = 0;
  double size_ = 0, scale_ = 1;
  unsigned rgb_ = 0;
  bool embolden_ = false;
  bool run_ = false, shifted_ = false;  // a string of glyphs is open; the run has a shift
  bool leading_ = false;                // the pitch is set
  bool next_line_ = false;              // the move to the next line is not yet written
  bool run_begins_line_ = false;        // and the run makes it
  size_t run_at_ = 0;                   // where the run begins in s_
  std::string forms_;                   // what DrawForm drew, after the text
};

#endif
