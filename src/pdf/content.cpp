#include "pdf/content.h"

#include <cmath>

#include "pdf/fonts.h"
#include "pdf/syntax.h"

namespace {

// A position as the content has it: to a ten-thousandth of a point.
double Rounded(double x) { return std::round(x * 1e4) / 1e4; }

}  // namespace

void SheetContent::Begin(double height, double pitch) {
  s_ = "BT\n";
  height_ = height, pitch_ = Rounded(pitch);
  line_x_ = 0, line_y_ = 0, pen_ = 0;
  font_ = 0, size_ = 0, scale_ = 1, rgb_ = 0, embolden_ = false;
  run_ = false, next_line_ = false, leading_ = false;
}

// A run of glyphs is one string, shown with Tj, or with ' when it begins
// its line; one with shifts is an array of strings and shifts, shown with
// TJ.
void SheetContent::CloseRun() {
  if (!run_) return;
  s_ += ')';
  if (shifted_) {
    if (run_begins_line_) s_.insert(run_at_, "T*\n");
    s_ += "]TJ\n";
  } else {
    s_.erase(run_at_, 1);
    s_ += run_begins_line_ ? "'\n" : "Tj\n";
  }
  run_ = false;
}

// The move to the next line that a run did not make.
void SheetContent::MoveDown() {
  if (next_line_) s_ += "T*\n";
  next_line_ = false;
}

void SheetContent::LineAt(double x, double y) {
  CloseRun();
  MoveDown();
  double dx = Rounded(x - line_x_), dy = Rounded(height_ - y - line_y_);
  AppendNumber(s_, dx, 4);
  s_ += ' ';
  AppendNumber(s_, dy, 4);
  s_ += " Td\n";
  line_x_ += dx, line_y_ += dy, pen_ = 0;
}

void SheetContent::NextLine() {
  CloseRun();
  MoveDown();
  if (!leading_) {  // the pitch, set where a sheet first goes down a line
    AppendNumber(s_, pitch_, 4);
    s_ += " TL\n";
    leading_ = true;
  }
  next_line_ = true;
  line_y_ -= pitch_;
  pen_ = 0;
}

void SheetContent::SetPitch(double pitch) {
  if (Rounded(pitch) == pitch_) return;
  CloseRun();
  MoveDown();
  pitch_ = Rounded(pitch);
  AppendNumber(s_, pitch_, 4);
  s_ += " TL\n";
}

// A colour as a grey, the operator `grey`, or as red, green and blue.
void SheetContent::SetColour(unsigned rgb, const char *grey, const char *colour) {
  unsigned r = rgb >> 16, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  if (r == g && g == b) {
    AppendNumber(s_, r / 255.0);
  } else {
    AppendNumber(s_, r / 255.0), s_ += ' ';
    AppendNumber(s_, g / 255.0), s_ += ' ';
    AppendNumber(s_, b / 255.0);
  }
  s_ += ' ';
  s_ += r == g && g == b ? grey : colour;
  s_ += '\n';
}

void SheetContent::Show(int id, double size, double scale, unsigned rgb, uint32_t code, double advance, double x,
                        bool embolden) {
  if (id != font_ || size != size_) {
    CloseRun();
    s_ += "/F";
    AppendInt(s_, id);
    s_ += ' ';
    AppendNumber(s_, size, 5);
    s_ += " Tf\n";
    font_ = id, size_ = size;
  }
  if (scale != scale_) {
    CloseRun();
    AppendNumber(s_, scale * 100, 4);
    s_ += " Tz\n";
    scale_ = scale;
  }
  if (rgb != rgb_) {
    CloseRun();
    SetColour(rgb, "g", "rg");
    if (embolden_) SetColour(rgb, "G", "RG");
    rgb_ = rgb;
  }
  if (embolden != embolden_) {
    CloseRun();
    if (embolden) {
      SetColour(rgb_, "G", "RG");
      AppendNumber(s_, size / 24, 4);
      s_ += " w\n2 Tr\n";
    } else {
      s_ += "0 Tr\n";
    }
    embolden_ = embolden;
  }
  double step = size_ * scale_ / 1000;  // a thousandth of an em, in points
  double shift = (pen_ - x) / step;     // in thousandths of an em, as TJ has it
  if (!run_) {
    run_at_ = s_.size();
    s_ += "[(";
    run_ = true, shifted_ = false, run_begins_line_ = next_line_;
    next_line_ = false;
  }
  if (std::fabs(shift) * step > 0.001) {
    if (s_.size() == run_at_ + 2) s_.pop_back();  // a shift first in the run: no empty string before it
    else s_ += ')';
    AppendNumber(s_, shift, 2);
    s_ += '(';
    shifted_ = true;
  }
  for (int shift = 8 * (CodeLength(code) - 1); shift >= 0; shift -= 8) {
    char c = char(code >> shift & 0xFF);
    if (c == '(' || c == ')' || c == '\\') s_ += '\\', s_ += c;
    else if (c == '\r') s_ += "\\r";
    else s_ += c;
  }
  pen_ = x + advance * step;
}

void SheetContent::DrawForm(const std::string &name) { forms_ += "/" + name + " Do\n"; }

const std::string &SheetContent::End() {
  CloseRun();
  next_line_ = false;  // nothing below it
  s_ += "ET\n";
  s_ += forms_;
  forms_.clear();
  return s_;
}
