#include "cli/console.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "listing/chars.h"

const char kNotice[] = "Numbered, paged source listings for the printer.\n";

namespace {

bool progress_on = false, progress_shown = false, open_failure_line_end = false;
timespec progress_at = {};

// Whether the character of n bytes at s is a control character: C0, DEL
// or C1 (U+0080 to U+009F), or a stray byte that a terminal with 8-bit
// controls takes for one of C1.
bool IsControl(const unsigned char *s, size_t n) {
  if (n == 1) return s[0] < 0x20 || s[0] == 0x7f || (s[0] >= 0x80 && s[0] < 0xa0);
  return n == 2 && s[0] == 0xc2 && s[1] < 0xa0;
}

}  // namespace

std::string Shown(const std::string &name) {
  std::string shown;
  for (size_t i = 0, n; i < name.size(); i += n) {
    int cols;
    n = CharAt(name.data() + i, name.size() - i, cols);
    bool control = IsControl(reinterpret_cast<const unsigned char *>(name.data()) + i, n);
    shown.append(control ? "?" : name.substr(i, n));
  }
  return shown;
}

void EndOpenFailureLines() { open_failure_line_end = true; }

void StartProgress(bool wanted) { progress_on = wanted && isatty(2); }

// At most ten times a second.
void ShowProgress(size_t file, size_t files, long pages) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  long ms = (now.tv_sec - progress_at.tv_sec) * 1000 + (now.tv_nsec - progress_at.tv_nsec) / 1000000;
  if (!progress_on || (progress_shown && ms < 100)) return;
  std::fflush(stdout);
  std::fprintf(stderr, "\rqlncl: file %zu of %zu", file, files);
  if (pages > 0) std::fprintf(stderr, ", page %ld", pages);
  std::fputs("\033[K", stderr);
  progress_at = now;
  progress_shown = true;
}

void ClearProgress() {
  if (progress_shown) std::fputs("\r\033[K", stderr);
  progress_shown = false;
}

int Fail(const std::string &what, const std::string &why) {
  ClearProgress();
  if (what.empty())
    std::fprintf(stderr, "qlncl: %s\n", Shown(why).c_str());
  else
    std::fprintf(stderr, "qlncl: %s: %s\n", Shown(what).c_str(), Shown(why).c_str());
  return -1;
}

int CannotOpen(const std::string &path) {
  ClearProgress();
  std::fprintf(stderr, "Cannot open the specified file: %s%s", Shown(path).c_str(), open_failure_line_end ? "\n" : "");
  return -1;
}

void Banner(FILE *console, const std::string &from, const std::string &to, const Settings &s) {
  BannerHead(console);
  BannerFrom(console, from);
  BannerTail(console, to, s);
}

void BannerHead(FILE *console) {
  ClearProgress();
  std::fprintf(console, "\nQuorlen List Code\n%sProcessing...\n", kNotice);
}

void BannerFrom(FILE *console, const std::string &path) {
  ClearProgress();
  std::fprintf(console, "From File: %s\n", Shown(path).c_str());
}

void BannerTail(FILE *console, const std::string &to, const Settings &s) {
  ClearProgress();
  std::fprintf(console, "  To File: %s\n", Shown(to).c_str());
  std::fprintf(console, "Operating Parameters:  Line Length: %d\tPage Length: %d\n", s.ln_length, s.pg_length);
  std::fprintf(console, "                       Left Margin: %d\tTop Margin : %d\n\n", s.lm_length, s.tm_length);
}

void Report(FILE *console, long records) {
  ClearProgress();
  std::fprintf(console, "Processed %ld Lines\n", records);
}

bool ConsoleOk(FILE *console) {
  errno = 0;
  if (std::fflush(console) == 0 && !std::ferror(console)) return true;
  Fail(console == stdout ? "standard output" : "standard error", std::strerror(errno ? errno : EIO));
  return false;
}
