// Page composer.
//
// The listing, N being ln_length and m the left margin:
//
//     tm_length empty lines                      before the first page only
//     m File: path  indent  header  fill  Page: n  ends at column m + N
//     m Print Date: Www Mmm dd hh:mm:ss yyyy
//     m ------------------------------------    rule: max(48, N) dashes
//     body                                       pg_length - 4 lines or more
//     m ------------------------------------    rule
//     \f                                         between pages only
//
// A page is closed once its body holds pg_length - 4 lines or more; a
// record never splits across pages, so a page ending in a wrapped record
// may run longer.  A record that held a form feed closes its page too,
// padded first with empty lines to pg_length - 4 body lines; so is the
// last page.  A page is thus 3 + (pg_length - 4) + 1 lines.

#include <algorithm>

#include "chars.h"
#include "listing.h"

int ln_length = kLineLength;
int pg_length = kPageLength;
int lm_length = kLeftMargin;
int tm_length = kTopMargin;
int tb_length = kTabLength;
std::string header;

long leftmargin;
long bar_length;

time_t t;

InStream InPutFile;
OutStream OutPutFile;

namespace {

// The print time in the fixed form "Www Mmm dd hh:mm:ss yyyy\n", made once
// and shown on every page.
const std::string &PrintDate() {
  static const char days[] = "SunMonTueWedThuFriSat";
  static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  static std::string date;
  static time_t made;
  if (date.empty() || made != t) {
    struct tm tm = {};
    localtime_r(&t, &tm);
    char s[64];
    std::snprintf(s, sizeof s, "%.3s %.3s%3d %02d:%02d:%02d %d\n", days + 3 * tm.tm_wday,
                  months + 3 * tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
    date = s;
    made = t;
  }
  return date;
}

// Empty lines up to pg_length - 4 body lines; `count` is one more than
// the page's body lines so far.
void PadPage(long &count) {
  long full = long(pg_length) - 4;
  if (count <= full) OutPutFile.PutRun('\n', full - count + 1);
  count = std::max(count, full + 1);
}

void PutPageEnd() {
  PutBar();
  OutPutFile.Put("\f\n");
}

}  // namespace

void SetLeftMargin() { leftmargin = std::max(lm_length, 0); }

// The rule lines are at least 48 dashes; a negative margin shortens them
// by its size, down to those 48.
void SetBars() {
  long e = 48 + leftmargin - lm_length;
  bar_length = 48 + std::max(0L, ln_length - e);
}

void PutMargin() { OutPutFile.PutRun(' ', leftmargin); }

void PutBar() {
  PutMargin();
  OutPutFile.PutRun('-', bar_length);
  OutPutFile.Put('\n');
}

void PutTopMargin() { OutPutFile.PutRun('\n', tm_length); }

// The header string is set about a third of the free room to the right,
// and "Page: n" ends at column lm_length + ln_length.
HeaderSpacing HeaderSpaces(long left, long h, long digits) {
  long room = ln_length - left - h;
  long indent = room > 0 ? (room + 2) / 3 : 0;
  return {indent, long(ln_length) + lm_length - (left + indent + h) - digits - 6};
}

// A file line already too wide for its page keeps one blank before
// "Page: ".
void SetHeaderLine(const std::string &path, long page) {
  std::string number = std::to_string(page);
  HeaderSpacing s = HeaderSpaces(leftmargin + 6 + Columns(path), Columns(header), long(number.size()));
  PutMargin();
  OutPutFile.Put("File: ");
  OutPutFile.Put(path);
  OutPutFile.PutRun(' ', s.indent);
  OutPutFile.Put(header);
  OutPutFile.PutRun(' ', s.fill < 0 ? 1 : s.fill);
  OutPutFile.Put("Page: ");
  OutPutFile.Put(number);
  OutPutFile.Put('\n');

  PutMargin();
  OutPutFile.Put("Print Date: ");
  OutPutFile.Put(PrintDate());
  PutBar();
}

long PutListing(const std::string &path) {
  SetLeftMargin();
  SetBars();
  PutTopMargin();
  long number = 1, page = 1, count = 1;
  SetHeaderLine(path, page);
  for (; OutPutFile.err == 0 && !InPutFile.AtEnd(); number++) {
    bool feed;
    count += PutLine(InPutFile, number, feed);
    if (feed) PadPage(count);
    if (count > long(pg_length) - 4) {
      PutPageEnd();
      SetHeaderLine(path, ++page);
      count = 1;
    }
  }
  PadPage(count);
  PutBar();
  return number - 1;
}
