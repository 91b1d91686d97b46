// Listing composition: the layout settings, the strings derived from them,
// the two streams and the print time, shared by the record formatter and
// the page composer.
//
// The settings are filled once by the front end before the first output
// line and only read afterwards; the derived strings are built once by
// PutListing before its first output.
#ifndef QLNCL_LISTING_H
#define QLNCL_LISTING_H

#include <ctime>
#include <string>

#include "stream.h"

// The defaults of the four numeric settings.
constexpr int kLineLength = 80, kPageLength = 60, kLeftMargin = 0, kTopMargin = 0;

extern int ln_length;       // line length in columns after the margin
extern int pg_length;       // page length in lines, header and rules included
extern int lm_length;       // left margin in columns
extern int tm_length;       // empty lines before the first page
extern std::string header;  // header string shown in every file line

extern std::string leftmargin;  // lm_length spaces, empty when it is <= 0
extern std::string TopLine;     // rule line under the header block
extern std::string BotLine;     // rule line at the end of every page

extern time_t t;  // print time: every page shows this same moment

extern InStream InPutFile;
extern OutStream OutPutFile;

// Record formatter: writes the next record of `record` to the listing,
// numbered and wrapped, and returns how many output lines it took.
long PutLine(InStream &record, long number);

// Page composer.
void SetLeftMargin();
void SetBars();
void PutTopMargin();
void SetHeaderLine(const std::string &path, long page);
long PutListing(const std::string &path);


#endif
