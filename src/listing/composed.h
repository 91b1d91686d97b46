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

#include "layout.h"

constexpr std::string_view kPageBreak = "\f";

// The nominal page: its widest line (margin and rule) and its lines, the
// first page's top margin included.
struct PageSize {
  long columns, lines;
};

inline PageSize NominalPage(const Layout &l) {
  return {l.leftmargin + std::max(long(l.ln_length), l.bar_length),
          std::max(l.tm_length, 0) + long(std::max(l.pg_length, 4))};
}

#endif
