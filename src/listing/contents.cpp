/*
 * Builds the contents table as one string in two passes over the rows: the first finds the column
 * widths, the second writes each row to them, below a heading spaced the same way.
 */
#include "listing/contents.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "listing/chars.h"

namespace {

// How many digits `n` (0 or more) is written in.
size_t Digits(long n) {
  size_t d = 1;
  for (; n >= 10; n /= 10) d++;
  return d;
}

// `n` right-aligned in `width` columns, after two blanks.
void PutNumber(std::string &text, long n, size_t width) {
  char digits[24];
  size_t len = size_t(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
  text.append(2 + (width > len ? width - len : 0), ' ');
  text.append(digits, len);
}

}  // namespace

std::string ContentsText(const std::vector<ContentsRow> &rows, long wrap_width) {
  // Starting at the headings' own lengths keeps the unsigned width - s.size() in heading from
  // wrapping below 0.
  size_t lines = 5, pages = 5, start = 4;  // the widths of the headings
  long path = 4;
  for (const ContentsRow &r : rows) {
    lines = std::max(lines, Digits(r.lines));
    pages = std::max(pages, Digits(r.pages));
    start = std::max(start, Digits(r.start));
    path = std::max(path, Columns(r.path));
  }
  long numbers = long(lines + pages + start) + 6;
  // A row stays a column short of wrap_width: at 73, with numbers at its least, 20, the path gets
  // at most 52 and the row 72. A very narrow wrap still leaves 1.
  path = std::max(1L, std::min(path, wrap_width - numbers - 1));
  std::string text;
  text.reserve((rows.size() + 1) * size_t(path + numbers + 1));
  auto name = [&](std::string_view row_path) {
    size_t at = text.size();
    text += row_path;
    for (size_t i = at; i < text.size(); i++)  // a line end, CR or form feed would break the row
      if (text[i] == '\n' || text[i] == '\r' || text[i] == '\f') text[i] = '?';
    long cols = Columns(std::string_view(text).substr(at));
    // The wide path stays whole; a full column of blanks on the next line then keeps the numbers
    // under their headings.
    if (cols > path) text += '\n';
    text.append(size_t(cols > path ? path : path - cols), ' ');
  };
  auto heading = [&](std::string_view s, size_t width) {
    text.append(2 + width - s.size(), ' ');
    text += s;
  };
  name("File");
  heading("Lines", lines);
  heading("Pages", pages);
  heading("Page", start);
  text += '\n';
  for (const ContentsRow &r : rows) {
    name(r.path);
    PutNumber(text, r.lines, lines);
    PutNumber(text, r.pages, pages);
    PutNumber(text, r.start, start);
    text += '\n';
  }
  return text;
}
