// Listing composition: the layout settings, what is derived from them,
// the two streams and the print time, shared by the record formatter and
// the page composer.
//
// The settings are filled once by the front end before the first output
// line and only read afterwards; the derived widths are set once by
// PutListing before its first output.  Nothing here is built whole in
// memory: margins, rules and fills are written as runs of one character,
// so no setting makes the tool need more memory.
#ifndef QLNCL_LISTING_H
#define QLNCL_LISTING_H

#include <ctime>
#include <string>

#include "stream.h"

// The defaults of the numeric settings.
constexpr int kLineLength = 80, kPageLength = 60, kLeftMargin = 0, kTopMargin = 0, kTabLength = 0;

extern int ln_length;       // line length in columns after the margin
extern int pg_length;       // page length in lines, header and rules included
extern int lm_length;       // left margin in columns
extern int tm_length;       // empty lines before the first page
extern int tb_length;       // tab stops every tb_length columns; 0: a tab is one column, copied
extern std::string header;  // header string shown in every file line

extern long leftmargin;  // blanks before every line: lm_length, none when it is <= 0
extern long bar_length;  // dashes of the two rule lines after the margin

extern time_t t;  // print time: every page shows this same moment

extern InStream InPutFile;
extern OutStream OutPutFile;

// Record formatter: writes the next record of `record` to the listing,
// numbered and wrapped, and returns how many output lines it took; `feed`
// tells whether the record held a form feed (its page ends with it).
long PutLine(InStream &record, long number, bool &feed);

// Page composer.
void SetLeftMargin();
void SetBars();
void PutMargin();
void PutBar();  // the rule line under every header block and at every page end
void PutTopMargin();
void SetHeaderLine(const std::string &path, long page);
long PutListing(const std::string &path);

// The blanks of a file line whose left part (margin, "File: ", path)
// takes `left` columns: `indent` before a header string of `h` columns,
// `fill` after it, so that "Page: " and a page number of `digits` end
// at column lm_length + ln_length; a fill below 1 when that leaves no room.
struct HeaderSpacing {
  long indent, fill;
};
HeaderSpacing HeaderSpaces(long left, long h, long digits);

#endif
