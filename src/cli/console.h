// What the tool tells on the console: failures, the banner, the report,
// and how far a long run is.
#ifndef QLNCL_CONSOLE_H
#define QLNCL_CONSOLE_H

#include <cstdio>
#include <ctime>
#include <string>

#include "io/failure.h"
#include "listing/layout.h"
#include "listing/printable.h"

// The console of one run.  Failures go to standard error; the banner and
// the report to standard output, or to standard error while a listing
// goes to standard output.
class Console {
 public:
  // Every failure the tool finds is told in one form, "qlncl: WHAT: WHY"
  // ("qlncl: WHY" without a what); each returns false, for the caller to
  // return.
  bool Fail(const std::string &what, const std::string &why);
  bool Fail(const Failure &failure);
  // A file that cannot be opened, in the tool's own words: no line end,
  // but in a run of several files (EndOpenFailureLines).
  bool CannotOpen(const std::string &path);
  void EndOpenFailureLines() { open_failure_line_end_ = true; }

  // Where the banner and the report go from now on.
  void TextTo(FILE *text) { text_ = text; }
  // The run banner: the input, where its listing goes, the settings.  A
  // document of several inputs shows its head, a From line as each input
  // begins, then its tail.
  void Banner(const std::string &from, const std::string &to, const Settings &settings);
  void BannerHead();
  void BannerFrom(const std::string &path);
  void BannerTail(const std::string &to, const Settings &settings);
  void Report(long records);
  // The print job a listing went to, as "office-17".
  void Printed(const std::string &job);
  // Console text reached `stream` only when it is flushed without error;
  // false, told, otherwise.
  bool Flushed(FILE *stream);
  bool Flushed() { return Flushed(text_); }

  // A line on standard error, while that is a terminal, that tells how
  // far a long run is: the file it lists, of how many, and the page it
  // makes.  Every other console text clears it first.
  void StartProgress(bool wanted);
  void ShowProgress(size_t file, size_t files, long pages);
  void ClearProgress();

 private:
  void TextOut();

  FILE *text_ = stdout;
  bool open_failure_line_end_ = false;
  bool progress_on_ = false, progress_shown_ = false;
  timespec progress_at_ = {};
};

extern const char kNotice[];

#endif
