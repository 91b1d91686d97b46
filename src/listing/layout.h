// The layout of one listing: the settings the front end read, the print
// time, and every width derived from them, worked out once.  It is a
// value: the composer and the record formatter only read it, so any
// number of listings can be made one after another, or side by side.
#ifndef QLNCL_LAYOUT_H
#define QLNCL_LAYOUT_H

#include <ctime>
#include <string>

// The defaults of the numeric settings.
constexpr int kLineLength = 80, kPageLength = 60, kLeftMargin = 0, kTopMargin = 0, kTabLength = 0;

struct Settings {
  int ln_length = kLineLength;  // line length in columns after the margin
  int pg_length = kPageLength;  // page length in lines, header and rules included
  int lm_length = kLeftMargin;  // left margin in columns as given, maybe negative (Layout::leftmargin as written)
  int tm_length = kTopMargin;   // empty lines before the first page
  int tb_length = kTabLength;   // tab stops every tb_length columns; 0: a tab is one column, copied
  std::string header = {};      // header string shown in every file line
  time_t print_time = 0;        // every page shows this same moment
};

struct Layout : Settings {
  explicit Layout(const Settings &s);

  long leftmargin;         // blanks before every line: lm_length, none when it is <= 0
  long rule_length;        // dashes of each of the two rule lines after the margin
  long wrap_width;         // W: columns of a record on one output line, ln_length - 7
  std::string print_date;  // "Www Mmm dd hh:mm:ss yyyy\n", local time
};

#endif
