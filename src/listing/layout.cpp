#include "listing/layout.h"

#include <algorithm>
#include <cstdio>

namespace {

// The print time in the fixed form "Www Mmm dd hh:mm:ss yyyy\n".
std::string PrintDate(time_t print_time) {
  static const char days[] = "SunMonTueWedThuFriSat";
  static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  struct tm tm = {};
  localtime_r(&print_time, &tm);
  char s[64];
  std::snprintf(s, sizeof s, "%.3s %.3s%3d %02d:%02d:%02d %d\n", days + 3 * tm.tm_wday, months + 3 * tm.tm_mon,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
  return s;
}

}  // namespace

// The rule lines are at least 48 dashes; a negative margin shortens them
// by its size, down to those 48.
Layout::Layout(const Settings &s)
    : Settings(s),
      leftmargin(std::max(lm_length, 0)),
      rule_length(48 + std::max(0L, ln_length - (48 + leftmargin - lm_length))),
      wrap_width(long(ln_length) - 7),
      print_date(PrintDate(print_time)) {}
