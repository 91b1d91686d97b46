// Page composer.
//
// The listing, N being ln_length and m the left margin:
//
//     tm_length empty lines                      before the first page only
//     m File: path  indent  header  fill  Page: n  ends at column m + N
//     m Print Date: Www Mmm dd hh:mm:ss yyyy
//     m ------------------------------------    TopLine: max(48, N) dashes
//     body                                       pg_length - 4 lines or more
//     m ------------------------------------    BotLine
//     \f                                         between pages only
//
// A page is closed once its body holds pg_length - 4 lines or more; a
// record never splits across pages, so a page ending in a wrapped record
// may run longer.  The last page is padded with empty lines to exactly
// pg_length - 4 body lines, so a page is 3 + (pg_length - 4) + 1 lines.

#include <algorithm>

#include "chars.h"
#include "listing.h"

int ln_length = kLineLength;
int pg_length = kPageLength;
int lm_length = kLeftMargin;
int tm_length = kTopMargin;
std::string header;

std::string leftmargin;
std::string TopLine;
std::string BotLine;

time_t t;

InStream InPutFile;
OutStream OutPutFile;

namespace {

std::string headerline;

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

void PutPageEnd() {
  OutPutFile.Put(BotLine);
  OutPutFile.Put("\f\n");
}

}  // namespace

void SetLeftMargin() { leftmargin.assign(size_t(std::max(lm_length, 0)), ' '); }

// Both rule lines are at least 48 dashes; a negative margin shortens them
// by its size, down to those 48.
void SetBars() {
  long e = 48 + long(leftmargin.size()) - lm_length;
  long dashes = 48 + std::max(0L, ln_length - e);
  TopLine = leftmargin;
  TopLine.append(size_t(dashes), '-');
  TopLine += '\n';
  BotLine = TopLine;
}

void PutTopMargin() {
  for (long i = 0; i < tm_length; i++) OutPutFile.Put('\n');
}

// The header string is set about a third of the free room to the right,
// and "Page: n" ends at column lm_length + ln_length; a file line already
// too wide for that keeps one blank before "Page: ".
void SetHeaderLine(const std::string &path, long page) {
  long left = long(leftmargin.size()) + 6 + CharCount(path), h = CharCount(header);
  long room = ln_length - left - h;
  long indent = room > 0 ? (room + 2) / 3 : 0;
  std::string number = std::to_string(page);
  long fill = ln_length + lm_length - (left + indent + h) - long(number.size()) - 6;

  headerline = leftmargin;
  headerline += "File: ";
  headerline += path;
  headerline.append(size_t(indent), ' ');
  headerline += header;
  headerline.append(fill < 0 ? 1 : size_t(fill), ' ');
  headerline += "Page: ";
  headerline += number;
  headerline += '\n';
  OutPutFile.Put(headerline);

  OutPutFile.Put(leftmargin);
  OutPutFile.Put("Print Date: ");
  OutPutFile.Put(PrintDate());
  OutPutFile.Put(TopLine);
}

long PutListing(const std::string &path) {
  SetLeftMargin();
  SetBars();
  PutTopMargin();
  long number = 1, page = 1, count = 1;
  const long full = long(pg_length) - 4;
  SetHeaderLine(path, page);
  for (; OutPutFile.err == 0 && !InPutFile.AtEnd(); number++) {
    count += PutLine(InPutFile, number);
    if (count > full) {
      PutPageEnd();
      SetHeaderLine(path, ++page);
      count = 1;
    }
  }
  for (; count <= full && OutPutFile.err == 0; count++) OutPutFile.Put('\n');
  OutPutFile.Put(BotLine);
  return number - 1;
}
