// qlncl: lists one source file for printing, every line numbered, long
// lines wrapped, the text cut into pages.
//
//     qlncl [options] filename [line length] [page length] [left margin]
//           [top margin] [header string]
//
// The listing goes beside the input as name.qln, or where --output says;
// input "-" is standard input, listed to standard output.  Status 1 after
// a complete run (0 with --exit-zero), 0 after the usage text, -1 (255) on
// any failure.

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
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
    "Options come before the file name: --tabs=N, --output=FILE, --quiet,\n"
    "--exit-zero, --help, --version.  The README that comes with qlncl tells\n"
    "the layout of the listing, the options and how to build and install it.";

// What the options ask for beyond the layout settings.
struct Options {
  bool help = false, version = false, quiet = false, exit_zero = false;
  const char *output = nullptr;  // a path, "-" for standard output, or none: derived
} opt;

// Every failure the tool finds itself is told in one form.
int Fail(const std::string &what, const std::string &why) {
  if (what.empty())
    std::fprintf(stderr, "qlncl: %s\n", why.c_str());
  else
    std::fprintf(stderr, "qlncl: %s: %s\n", what.c_str(), why.c_str());
  return -1;
}

// A file that cannot be opened, in the tool's own words (no line end).
int CannotOpen(const std::string &path) {
  std::fprintf(stderr, "Cannot open the specified file: %s", path.c_str());
  return -1;
}

// Descriptors 0, 1 and 2 closed at start are opened on /dev/null, so that
// no file the tool opens takes their place.
void OpenStandardDescriptors() {
  for (int fd = 0; fd < 3; fd++)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDWR) != fd) std::abort();
}

// The print time: SOURCE_DATE_EPOCH when it is set, so that a listing can
// be made again byte for byte; the clock otherwise.  Its year must fit the
// date line.
bool TakePrintTime() {
  const char *s = std::getenv("SOURCE_DATE_EPOCH");
  char *e = nullptr;
  errno = 0;
  long long v = s ? std::strtoll(s, &e, 10) : 0;
  bool digits = !s || std::isdigit((unsigned char)s[0]) || (s[0] == '-' && std::isdigit((unsigned char)s[1]));
  t = s ? time_t(v) : std::time(nullptr);
  struct tm tm;
  if (digits && (!s || (!*e && errno != ERANGE && t == v)) && localtime_r(&t, &tm) &&
      tm.tm_year <= INT_MAX - 1900)
    return true;
  if (s) Fail(std::string("SOURCE_DATE_EPOCH '") + s + "'", "not a time in seconds since the epoch");
  else Fail("the clock", "its year does not fit the date line");
  return false;
}

const char *SetTabs(const char *v) {
  char *e;
  errno = 0;
  long n = std::isdigit((unsigned char)v[0]) ? std::strtol(v, &e, 10) : -1;
  if (n < 0 || n > 256 || *e || errno) return "must be a whole number from 0 to 256";
  tb_length = int(n);
  return nullptr;
}

const char *SetOutput(const char *v) {
  if (!*v) return "must name a file, or - for standard output";
  opt.output = v;
  return nullptr;
}

// The options, a row each: its name, whether it takes a value, and what
// it sets (a null result, or why the value is refused).
const struct Option {
  const char *name;
  bool takes_value;
  const char *(*set)(const char *value);
} kOptions[] = {
    {"tabs", true, SetTabs},
    {"output", true, SetOutput},
    {"quiet", false, [](const char *) -> const char * { return opt.quiet = true, nullptr; }},
    {"exit-zero", false, [](const char *) -> const char * { return opt.exit_zero = true, nullptr; }},
    {"help", false, [](const char *) -> const char * { return opt.help = true, nullptr; }},
    {"version", false, [](const char *) -> const char * { return opt.version = true, nullptr; }},
};

// Options come before the file name and begin with "--"; a value follows
// '=' or comes as the next argument; "--" ends them.  Returns the index
// of the first positional argument, or -1 when an option is refused.
int ReadOptions(int argc, char **argv) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; i++) {
    std::string name = argv[i] + 2;
    if (name.empty()) return i + 1;
    size_t eq = name.find('=');
    const char *value = eq == std::string::npos ? nullptr : argv[i] + 3 + eq;
    name = name.substr(0, eq);
    const Option *o = std::begin(kOptions);
    while (o != std::end(kOptions) && name != o->name) o++;
    if (o == std::end(kOptions)) return Fail("--" + name, "unknown option");
    if (!o->takes_value && value) return Fail("--" + name, "takes no value");
    if (o->takes_value && !value && ++i == argc) return Fail("--" + name, "needs a value");
    if (o->takes_value && !value) value = argv[i];
    if (const char *why = o->set(value ? value : ""))
      return Fail("--" + name + " '" + value + "'", why);
  }
  return i;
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

// The positional arguments after the file name (args[0]); absent ones
// keep their defaults.
bool ReadSettings(int n, char **args) {
  const struct {
    int *setting;
    const char *name;
  } numeric[] = {{&ln_length, "line length"},
                 {&pg_length, "page length"},
                 {&lm_length, "left margin"},
                 {&tm_length, "top margin"}};
  for (int i = 0; i < 4 && i + 1 < n; i++) {
    if (!Decimal(args[i + 1], *numeric[i].setting)) {
      Fail(std::string(numeric[i].name) + " '" + args[i + 1] + "'", "out of range");
      return false;
    }
  }
  if (n > 5) header = args[5];
  if (ln_length < 8) {
    Fail("line length '" + std::string(args[1]) + "'", "must be at least 8");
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

// The input, "-" being standard input; -1 when it cannot be read.
int OpenInput(const std::string &path, struct stat &st) {
  int fd = path == "-" ? dup(0) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  return fd;
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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
  else if (SameFile(st, input))
    why = "is the input file itself";
  else if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)
    why = std::strerror(errno);
  if (!why) return fd;
  close(fd);
  return Fail(path, why);
}

// The listing on standard output: refused when that is the input itself.
int OpenStandardOutput(const struct stat &input) {
  struct stat st;
  if (fstat(1, &st) == 0 && S_ISREG(st.st_mode) && SameFile(st, input))
    return Fail("standard output", "is the input file itself");
  return dup(1);
}

void Banner(FILE *console, const std::string &from, const std::string &to) {
  std::fprintf(console, "\nQuorlen List Code\n%sProcessing...\n", kNotice);
  std::fprintf(console, "From File: %s\n  To File: %s\n", from.c_str(), to.c_str());
  std::fprintf(console, "Operating Parameters:  Line Length: %d\tPage Length: %d\n", ln_length, pg_length);
  std::fprintf(console, "                       Left Margin: %d\tTop Margin : %d\n\n", lm_length, tm_length);
}

// Console text reached its stream only when it is flushed without error.
bool ConsoleOk(FILE *console) {
  errno = 0;
  if (std::fflush(console) == 0 && !std::ferror(console)) return true;
  Fail(console == stdout ? "standard output" : "standard error", std::strerror(errno ? errno : EIO));
  return false;
}

int Run(int argc, char **argv) {
  OpenStandardDescriptors();
  if (!TakePrintTime()) return -1;
  int first = ReadOptions(argc, argv);
  if (first < 0) return -1;
  if (opt.version) {
    std::printf("qlncl %s\n", kVersion);
    return ConsoleOk(stdout) ? 0 : -1;
  }
  int n = argc - first;
  char **args = argv + first;
  bool ended = first > 1 && std::strcmp(argv[first - 1], "--") == 0;
  if (opt.help || n == 0 || (n == 1 && !ended && args[0][0] == '-' && args[0][1] == 'h')) {
    Usage(argc > 0 ? argv[0] : "qlncl");
    return ConsoleOk(stdout) ? 0 : -1;
  }
  if (!ReadSettings(n, args)) return -1;

  std::string path = args[0];
  struct stat input;
  int in = OpenInput(path, input);
  if (in < 0) return CannotOpen(path);
  bool to_stdout = opt.output ? std::strcmp(opt.output, "-") == 0 : path == "-";
  std::string listing = to_stdout ? "-" : opt.output ? opt.output : GetFilename(path);
  int out = to_stdout ? OpenStandardOutput(input) : OpenListing(listing, input);
  if (out < 0) return -1;
  InPutFile.Attach(in);
  OutPutFile.Attach(out);

  FILE *console = to_stdout ? stderr : stdout;
  if (!opt.quiet) Banner(console, path, listing);
  long records = PutListing(path);
  int read_err = InPutFile.err;
  InPutFile.Close();
  if (!OutPutFile.Close()) return Fail(to_stdout ? "standard output" : listing, std::strerror(OutPutFile.err));
  if (read_err) return Fail(path, std::strerror(read_err));
  if (!opt.quiet) std::fprintf(console, "Processed %ld Lines\n", records);
  return !ConsoleOk(console) ? -1 : opt.exit_zero ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc &) {
    return Fail("", "out of memory");
  }
}
