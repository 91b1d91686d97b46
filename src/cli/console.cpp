#include "cli/console.h"

#include <cerrno>
#include <cstring>

#include "listing/chars.h"

const char kNotice[] = "Numbered, paged source listings for the printer.\n";

std::string Shown(const std::string &name) {
  std::string shown;
  for (size_t i = 0, n; i < name.size(); i += n) {
    int cols;
    n = CharAt(name.data() + i, name.size() - i, cols);
    unsigned char c = static_cast<unsigned char>(name[i]), next = n == 2 ? static_cast<unsigned char>(name[i + 1]) : 0;
    bool control = c < 0x20 || c == 0x7f || (n == 1 && c >= 0x80 && c < 0xa0) || (n == 2 && c == 0xc2 && next < 0xa0);
    shown.append(control ? "?" : name.substr(i, n));
  }
  return shown;
}

int Fail(const std::string &what, const std::string &why) {
  if (what.empty())
    std::fprintf(stderr, "qlncl: %s\n", Shown(why).c_str());
  else
    std::fprintf(stderr, "qlncl: %s: %s\n", Shown(what).c_str(), Shown(why).c_str());
  return -1;
}

int CannotOpen(const std::string &path) {
  std::fprintf(stderr, "Cannot open the specified file: %s", Shown(path).c_str());
  return -1;
}

void Banner(FILE *console, const std::string &from, const std::string &to, const Settings &s) {
  std::fprintf(console, "\nQuorlen List Code\n%sProcessing...\n", kNotice);
  std::fprintf(console, "From File: %s\n  To File: %s\n", Shown(from).c_str(), Shown(to).c_str());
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
