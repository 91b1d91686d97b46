#include "cli/console.h"

#include <cerrno>
#include <cstring>

const char kNotice[] = "Numbered, paged source listings for the printer.\n";

int Fail(const std::string &what, const std::string &why) {
  if (what.empty())
    std::fprintf(stderr, "qlncl: %s\n", why.c_str());
  else
    std::fprintf(stderr, "qlncl: %s: %s\n", what.c_str(), why.c_str());
  return -1;
}

int CannotOpen(const std::string &path) {
  std::fprintf(stderr, "Cannot open the specified file: %s", path.c_str());
  return -1;
}

void Banner(FILE *console, const std::vector<std::string> &from, const std::string &to, const Settings &s) {
  std::fprintf(console, "\nQuorlen List Code\n%sProcessing...\n", kNotice);
  for (const std::string &path : from) std::fprintf(console, "From File: %s\n", path.c_str());
  std::fprintf(console, "  To File: %s\n", to.c_str());
  std::fprintf(console, "Operating Parameters:  Line Length: %d\tPage Length: %d\n", s.ln_length, s.pg_length);
  std::fprintf(console, "                       Left Margin: %d\tTop Margin : %d\n\n", s.lm_length, s.tm_length);
}

void Report(FILE *console, long records) { std::fprintf(console, "Processed %ld Lines\n", records); }

bool ConsoleOk(FILE *console) {
  errno = 0;
  if (std::fflush(console) == 0 && !std::ferror(console)) return true;
  Fail(console == stdout ? "standard output" : "standard error", std::strerror(errno ? errno : EIO));
  return false;
}
