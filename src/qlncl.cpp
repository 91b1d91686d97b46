// qlncl: lists one source file for printing, every line numbered, long
// lines wrapped, the text cut into pages.
//
//     qlncl filename [line length] [page length] [left margin]
//           [top margin] [header string]
//
// The listing goes beside the input as name.qln.  Status 1 after a
// complete run, 0 after the usage text, -1 (255) on any failure.

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "listing/listing.h"

namespace {

const char kVersion[] = "1.1";
const char kNotice[] = "Numbered, paged source listings for the printer.\n";
const char kClosing[] =
    "The README that comes with qlncl tells the layout of the listing,\n"
    "the arguments, and how to build and install the tool.";

// Every failure the tool finds itself is told in one form.
int Fail(const std::string &what, const std::string &why) {
  std::fprintf(stderr, "qlncl: %s: %s\n", what.c_str(), why.c_str());
  return -1;
}

// A file that cannot be opened, in the tool's own words (no line end).
int CannotOpen(const std::string &path) {
  std::fprintf(stderr, "Cannot open the specified file: %s", path.c_str());
  return -1;
}

// The print time: SOURCE_DATE_EPOCH when it is set, so that a listing can
// be made again byte for byte; the clock otherwise.
bool TakePrintTime() {
  const char *s = std::getenv("SOURCE_DATE_EPOCH");
  if (!s) {
    t = std::time(nullptr);
    return true;
  }
  char *e;
  errno = 0;
  long long v = std::strtoll(s, &e, 10);
  struct tm tm;
  bool digits = std::isdigit((unsigned char)s[0]) || (s[0] == '-' && std::isdigit((unsigned char)s[1]));
  t = time_t(v);
  if (!digits || *e || errno == ERANGE || t != v || !localtime_r(&t, &tm)) {
    Fail(std::string("SOURCE_DATE_EPOCH '") + s + "'", "not a time in seconds since the epoch");
    return false;
  }
  return true;
}

// No arguments, or a single one beginning with -h (or --help), ask for
// the usage text.
bool HelpRequest(int argc, char **argv) {
  if (argc < 2) return true;
  return argc == 2 && ((argv[1][0] == '-' && argv[1][1] == 'h') || std::strcmp(argv[1], "--help") == 0);
}

bool VersionRequest(int argc, char **argv) {
  return argc == 2 && std::strcmp(argv[1], "--version") == 0;
}

void Usage(const char *name) {
  std::printf("Quorlen Code Listing\nVersion %s\n%s", kVersion, kNotice);
  std::printf("Syntax: %s\n"
              "        filename <line length> <page length> <left margin> <top margin>\n"
              "        <header string>\n\n",
              name);
  std::printf("        The input source code is processed by adding a\n"
              "        line number to each line in the source file.\n"
              "        Program Defaults:  line length: %d columns  page length: %d lines\n"
              "                           left margin: %d columns  top margin : %d lines\n"
              "                           header     : \"NONE\", Use Quotes \n\n",
              kLineLength, kPageLength, kLeftMargin, kTopMargin);
  std::printf("qlncl will create a file formatted for printing, terminated in .qln\n"
              "Typical use: qlnlc filename.c 72 55 2 1 \"File Header\"\n"
              "A file may be printed by <DOS>  copy filename.qln prn\n"
              "                         <UNIX> lpr filename.qln\n\n%s",
              kClosing);
}

// A decimal as the tool has always read it: leading blanks, a sign, then
// digits up to the first other character; no digits give 0.  False when
// the value does not fit an int.
bool Decimal(const char *s, int &v) {
  while (std::isspace((unsigned char)*s)) s++;
  bool minus = *s == '-';
  if (*s == '-' || *s == '+') s++;
  long long x = 0;
  for (; std::isdigit((unsigned char)*s); s++) {
    x = x * 10 + (*s - '0');
    if (x > -(long long)INT_MIN) return false;
  }
  if (minus) x = -x;
  if (x > INT_MAX) return false;
  v = int(x);
  return true;
}

// The positional arguments after the file name; absent ones keep their
// defaults.
bool ReadSettings(int argc, char **argv) {
  const struct {
    int *setting;
    const char *name;
  } numeric[] = {{&ln_length, "line length"},
                 {&pg_length, "page length"},
                 {&lm_length, "left margin"},
                 {&tm_length, "top margin"}};
  for (int i = 0; i < 4 && i + 2 < argc; i++) {
    if (!Decimal(argv[i + 2], *numeric[i].setting)) {
      Fail(std::string(numeric[i].name) + " '" + argv[i + 2] + "'", "out of range");
      return false;
    }
  }
  if (argc > 6) header = argv[6];
  if (ln_length < 8) {
    Fail("line length '" + std::string(argv[2]) + "'", "must be at least 8");
    return false;
  }
  return true;
}

// The listing goes beside the input: the file name up to its first '.'
// (leading dots aside), then ".qln".  src/main.c gives src/main.qln.
std::string GetFilename(const std::string &src) {
  size_t base = src.rfind('/');
  base = base == std::string::npos ? 0 : base + 1;
  size_t dot = src.find_first_not_of('.', base);
  if (dot != std::string::npos) dot = src.find('.', dot);
  return src.substr(0, dot) + ".qln";
}

int OpenInput(const std::string &path, struct stat &st) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// Opens the listing without truncating it first, so that a listing path
// naming the input itself (through a link, say) is refused before the
// input comes to harm.
int OpenListing(const std::string &path, const struct stat &input) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return CannotOpen(path);
  struct stat st;
  const char *why = nullptr;
  if (fstat(fd, &st) != 0)
    why = std::strerror(errno);
  else if (st.st_dev == input.st_dev && st.st_ino == input.st_ino)
    why = "is the input file itself";
  else if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)
    why = std::strerror(errno);
  if (!why) return fd;
  close(fd);
  return Fail(path, why);
}

void Banner(const std::string &from, const std::string &to) {
  std::printf("\nQuorlen List Code\n%sProcessing...\n", kNotice);
  std::printf("From File: %s\n  To File: %s\n", from.c_str(), to.c_str());
  std::printf("Operating Parameters:  Line Length: %d\tPage Length: %d\n", ln_length, pg_length);
  std::printf("                       Left Margin: %d\tTop Margin : %d\n\n", lm_length, tm_length);
}

// Output reached standard output only when it is flushed without error.
bool ConsoleOk() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  Fail("standard output", std::strerror(errno ? errno : EIO));
  return false;
}

int Run(int argc, char **argv) {
  if (!TakePrintTime()) return -1;
  if (VersionRequest(argc, argv)) {
    std::printf("qlncl %s\n", kVersion);
    return ConsoleOk() ? 0 : -1;
  }
  if (HelpRequest(argc, argv)) {
    Usage(argc > 0 ? argv[0] : "qlncl");
    return ConsoleOk() ? 0 : -1;
  }
  if (!ReadSettings(argc, argv)) return -1;

  std::string path = argv[1];
  struct stat input;
  int in = OpenInput(path, input);
  if (in < 0) return CannotOpen(path);
  std::string listing = GetFilename(path);
  int out = OpenListing(listing, input);
  if (out < 0) return -1;
  InPutFile.Attach(in);
  OutPutFile.Attach(out);

  Banner(path, listing);
  long records = PutListing(path);
  int read_err = InPutFile.err;
  InPutFile.Close();
  if (!OutPutFile.Close()) return Fail(listing, std::strerror(OutPutFile.err));
  if (read_err) return Fail(path, std::strerror(read_err));
  std::printf("Processed %ld Lines\n", records);
  return ConsoleOk() ? 1 : -1;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc &) {
    return Fail("qlncl", "out of memory");
  }
}
