// The composed listing: what the page composer writes, and all that a
// writer of sheets may rely on.
//
// The listing is lines, each ended by LF.  Pages follow one another; a
// line that holds only a form feed (kPageBreak) stands between two pages
// and is no part of either.  The first page may open with empty lines
// (the top margin).  No line of a page is wider than the nominal page's
// columns unless a record's piece is (a character wider than the wrap, a
// path or header string wider than the page), and a page runs longer than
// the nominal lines only where a record that does not split ends it.
#ifndef QLNCL_COMPOSED_H
#define QLNCL_COMPOSED_H

#include <algorithm>
#include <string_view>

#include "listing/layout.h"

constexpr std::string_view kPageBreak = "\f";

// A page is, in order: the header block (three lines: the file line, the
// date line, a rule), the body, and a closing rule.  A line of the body
// is a record's line, or empty (the padding of a page).  A record's first
// line is the margin (Layout::leftmargin blanks), the record's number
// right-aligned in five columns or written in full, ": ", then the
// record's first piece; each continuation line is the margin, five
// blanks, ": " and the next piece.  The pieces one after another are the
// record's text (a tab expanded to blanks with --tabs, a form feed left
// out, the line end dropped).  No other line of the listing looks so:
// after the margin, the header block and the rules begin with a letter
// or a dash.

// What a line is to the record it belongs to, and the byte where its
// piece begins.
struct Piece {
  enum Kind { kNone, kFirst, kContinued } kind;
  size_t text;
};

inline Piece PieceOf(std::string_view line, long margin) {
  size_t m = size_t(margin), digits = line.find_first_not_of(' '), colon = line.find_first_not_of("0123456789", digits);
  if (digits < m || colon == std::string_view::npos || colon < m + 5 || line.compare(colon, 2, ": ") != 0)
    return {Piece::kNone, 0};
  if (digits == colon) return {colon == m + 5 ? Piece::kContinued : Piece::kNone, colon + 2};
  return {Piece::kFirst, colon + 2};
}

// The nominal page: its widest line (margin and rule) and its lines, the
// first page's top margin included.
struct PageSize {
  long columns, lines;
};

inline PageSize NominalPage(const Layout &l) {
  return {l.leftmargin + std::max(long(l.ln_length), l.rule_length),
          std::max(l.tm_length, 0) + long(std::max(l.pg_length, 4))};
}

#endif
