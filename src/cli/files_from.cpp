// The names of --files-from: a list of file names, read once.

#include "cli/files_from.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "cli/console.h"

namespace {

// Whether the list of --files-from is a device other than a terminal or
// the null device, which no list is (/dev/zero would never end).
bool IsDevice(FILE *f) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) return false;
  return !isatty(fileno(f)) && !(S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3));
}

// Reads the names of the list `f` onto the end of `names`, each ended by
// `end` (or by the end of the list); empty names are none.  Null, or why
// the name numbered `n` (a line's number in a list of lines) is refused:
// a NUL byte inside a line, more than PATH_MAX bytes, or "-".
const char *ReadList(FILE *f, char end, std::vector<std::string> &names, long &n) {
  std::string name;
  n = 1;
  for (int ch = 0; ch != EOF; n++) {
    while ((ch = std::getc(f)) != end && ch != EOF) {
      if (ch == '\0') return "holds a NUL byte (--null reads names ended by one)";
      if (name.size() == PATH_MAX) return std::strerror(ENAMETOOLONG);
      name += char(ch);
    }
    if (name == "-") return "- would be standard input, named on the command line only (a file named - is ./-)";
    if (!name.empty()) names.push_back(std::move(name)), name.clear();
  }
  return nullptr;
}

}  // namespace

bool ReadNames(Command &c, size_t at, Console &console) {
  bool from_stdin = std::strcmp(c.files_from, "-") == 0;
  std::string what = std::string("--files-from '") + c.files_from + "'";
  if (from_stdin && (c.closed_at_start & 1)) return console.Fail("standard input", "is closed");
  FILE *f = from_stdin ? stdin : std::fopen(c.files_from, "re");
  if (!f) return console.Fail(what, std::strerror(errno));
  size_t before = c.paths.size();
  long n = 0;
  bool device = IsDevice(f);
  const char *why = device ? nullptr : ReadList(f, c.null ? '\0' : '\n', c.paths, n);
  int err = std::ferror(f) ? errno : 0;
  if (!from_stdin) std::fclose(f);
  if (device) return console.Fail(what, "is a device, not a list of file names");
  if (why) return console.Fail(what + (c.null ? ", name " : ", line ") + std::to_string(n), why);
  if (err) return console.Fail(what, std::strerror(err));
  // read onto the end, then turned into place: the names are held once
  std::rotate(c.paths.begin() + long(at), c.paths.begin() + long(before), c.paths.end());
  if (from_stdin && std::find(c.paths.begin(), c.paths.end(), "-") != c.paths.end())
    return console.Fail("-", "standard input is the list of files (--files-from=-)");
  return true;
}

