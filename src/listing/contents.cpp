#include "listing/contents.h"

#include <algorithm>

#include "listing/chars.h"

namespace {

std::string Right(const std::string &s, size_t width) {
  return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

}  // namespace

std::string ContentsText(const std::vector<ContentsRow> &rows, long wrap_width) {
  size_t lines = 5, pages = 5, start = 4;  // the widths of the headings
  long path = 4;
  for (const ContentsRow &r : rows) {
    lines = std::max(lines, std::to_string(r.lines).size());
    pages = std::max(pages, std::to_string(r.pages).size());
    start = std::max(start, std::to_string(r.start).size());
    path = std::max(path, Columns(r.path));
  }
  long numbers = long(lines + pages + start) + 6;
  path = std::max(1L, std::min(path, wrap_width - numbers - 1));
  auto row = [&](std::string name, const std::string &l, const std::string &p, const std::string &s) {
    for (char &c : name)  // a row stays one line
      if (c == '\n' || c == '\r' || c == '\f') c = '?';
    long cols = Columns(name);
    std::string text = name + (cols > path ? "\n" + std::string(size_t(path), ' ') : std::string(size_t(path - cols), ' '));
    return text + "  " + Right(l, lines) + "  " + Right(p, pages) + "  " + Right(s, start) + "\n";
  };
  std::string text = row("File", "Lines", "Pages", "Page");
  for (const ContentsRow &r : rows)
    text += row(r.path, std::to_string(r.lines), std::to_string(r.pages), std::to_string(r.start));
  return text;
}
