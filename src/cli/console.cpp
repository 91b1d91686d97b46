/*
 * Writes the run's messages: failures to standard error, banner and report to `text_`, and a
 * progress line that is redrawn in place. `progress_shown_` records whether that line is on
 * screen, and the other writers call ClearProgress, directly or through TextOut, so their text
 * starts on an empty line. File names and reasons pass through Printable before they are written.
 */
#include "cli/console.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

const char kNotice[] = "Numbered, paged source listings for the printer.\n";

void Console::StartProgress(bool wanted) { progress_on_ = wanted && isatty(2); }

// At most ten times a second.
void Console::ShowProgress(size_t file, size_t files, long pages) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  // The nanosecond part may be negative and the sum still holds: from 1.95 s to 2.05 s is 1000 -
  // 900 = 100 ms, just enough to draw again.
  long ms = (now.tv_sec - progress_at_.tv_sec) * 1000 + (now.tv_nsec - progress_at_.tv_nsec) / 1000000;
  // After ClearProgress the next call draws at once, however little time has passed.
  if (!progress_on_ || (progress_shown_ && ms < 100)) return;
  std::fflush(stdout);
  std::fprintf(stderr, "\rqlncl: file %zu of %zu", file, files);
  if (pages > 0) std::fprintf(stderr, ", page %ld", pages);
  // Erases what a longer earlier line left behind, as when ", page 120" is followed by a file with
  // no page yet.
  std::fputs("\033[K", stderr);
  progress_at_ = now;
  progress_shown_ = true;
}

void Console::ClearProgress() {
  if (progress_shown_) std::fputs("\r\033[K", stderr);
  progress_shown_ = false;
}

// The console's text so far out before a message on standard error, so
// that both read in order, a line each, where they go to one file.
void Console::TextOut() {
  ClearProgress();
  if (text_ != stderr) std::fflush(text_);
}

bool Console::Fail(const std::string &what, const std::string &why) {
  TextOut();
  if (what.empty())
    std::fprintf(stderr, "qlncl: %s\n", Printable(why).c_str());
  else
    std::fprintf(stderr, "qlncl: %s: %s\n", Printable(what).c_str(), Printable(why).c_str());
  return false;
}

bool Console::Fail(const Failure &failure) {
  // An empty `why` selects the open-failure wording, which gives no reason.
  return failure.why.empty() ? CannotOpen(failure.what) : Fail(failure.what, failure.why);
}

bool Console::CannotOpen(const std::string &path) {
  TextOut();
  std::fprintf(stderr, "Cannot open the specified file: %s%s", Printable(path).c_str(),
               open_failure_line_end_ ? "\n" : "");
  return false;
}

void Console::Banner(const std::string &from, const std::string &to, const Settings &s) {
  BannerHead();
  BannerFrom(from);
  BannerTail(to, s);
}

void Console::BannerHead() {
  ClearProgress();
  std::fprintf(text_, "\nQuorlen List Code\n%sProcessing...\n", kNotice);
}

void Console::BannerFrom(const std::string &path) {
  ClearProgress();
  std::fprintf(text_, "From File: %s\n", Printable(path).c_str());
}

void Console::BannerTail(const std::string &to, const Settings &s) {
  ClearProgress();
  std::fprintf(text_, "  To File: %s\n", Printable(to).c_str());
  std::fprintf(text_, "Operating Parameters:  Line Length: %d\tPage Length: %d\n", s.ln_length, s.pg_length);
  std::fprintf(text_, "                       Left Margin: %d\tTop Margin : %d\n\n", s.lm_length, s.tm_length);
}

void Console::Report(long records) {
  ClearProgress();
  std::fprintf(text_, "Processed %ld Lines\n", records);
}

void Console::Printed(const std::string &job) {
  ClearProgress();
  std::fprintf(text_, "Printed as job %s\n", Printable(job).c_str());
}

bool Console::Flushed(FILE *stream) {
  // The stream's error flag may stem from an earlier write while this flush succeeds; errno then
  // stays 0 and EIO is reported instead.
  errno = 0;
  if (std::fflush(stream) == 0 && !std::ferror(stream)) return true;
  return Fail(stream == stdout ? "standard output" : "standard error", std::strerror(errno ? errno : EIO));
}
