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

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "listing/listing.h"
#include "pdf/pdf.h"

namespace {

const char kVersion[] = "1.1";
const char kNotice[] = "Numbered, paged source listings for the printer.\n";
const char kClosing[] =
    "Options come before the file name: --tabs=N, --output=FILE, --quiet,\n"
    "--exit-zero, --pdf, --paper=NAME, --landscape, --font=FAMILY, --help,\n"
    "--version.  The README that comes with qlncl tells the layout of the\n"
    "listing, the options and how to build and install it.";

// What the options ask for beyond the layout settings.
struct Options {
  bool help = false, version = false, quiet = false, exit_zero = false, pdf = false, landscape = false;
  const char *output = nullptr;  // a path, "-" for standard output, or none: derived
  const char *paper = nullptr;   // none: the system's default
  const char *font = "DejaVu Sans Mono";
} opt;

// The PDF writer, loaded only for --pdf (pdf/pdf.h).
struct Pdf {
  PdfOpen open;
  PdfStart start;
  PdfWrite write;
  PdfFinish finish;
  void *writer = nullptr;
} pdf;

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
  bool ok = true;
  t = std::time(nullptr);
  if (s) {
    char *e;
    errno = 0;
    long long v = std::strtoll(s, &e, 10);
    t = time_t(v);
    ok = (std::isdigit((unsigned char)s[0]) || (s[0] == '-' && std::isdigit((unsigned char)s[1]))) && !*e &&
         errno != ERANGE && t == v;
  }
  struct tm tm;
  if (ok && localtime_r(&t, &tm) && tm.tm_year <= INT_MAX - 1900) return true;
  if (s) return Fail(std::string("SOURCE_DATE_EPOCH '") + s + "'", "not a time in seconds since the epoch"), false;
  return Fail("the clock", "its year does not fit the date line"), false;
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

const char *SetText(const char *v, const char *&to) {
  if (!*v) return "must not be empty";
  to = v;
  return nullptr;
}

const char *Flag(bool &to) { return to = true, nullptr; }

// The options, a row each: its name, whether it takes a value, and what
// it sets (a null result, or why the value is refused).
const struct Option {
  const char *name;
  bool takes_value;
  const char *(*set)(const char *value);
} kOptions[] = {
    {"tabs", true, SetTabs},
    {"output", true, SetOutput},
    {"quiet", false, [](const char *) { return Flag(opt.quiet); }},
    {"exit-zero", false, [](const char *) { return Flag(opt.exit_zero); }},
    {"pdf", false, [](const char *) { return Flag(opt.pdf); }},
    {"paper", true, [](const char *v) { return SetText(v, opt.paper); }},
    {"landscape", false, [](const char *) { return Flag(opt.landscape); }},
    {"font", true, [](const char *v) { return SetText(v, opt.font); }},
    {"help", false, [](const char *) { return Flag(opt.help); }},
    {"version", false, [](const char *) { return Flag(opt.version); }},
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
    if (o->takes_value && !value) {
      if (++i == argc) return Fail("--" + name, "needs a value");
      value = argv[i];
    }
    if (const char *why = o->set(value ? value : "")) return Fail("--" + name + " '" + value + "'", why);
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
// (leading dots aside), then ".qln" (".pdf" for --pdf).  src/main.c gives
// src/main.qln.
std::string GetFilename(const std::string &src) {
  size_t base = src.rfind('/');
  base = base == std::string::npos ? 0 : base + 1;
  size_t dot = src.find_first_not_of('.', base);
  if (dot != std::string::npos) dot = src.find('.', dot);
  return src.substr(0, dot) + (opt.pdf ? ".pdf" : ".qln");
}

// The PDF module: beside the program (a build tree), or where it is
// installed relative to it.
void *LoadPdfModule(std::string &why) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string();
  dir = dir.substr(0, dir.rfind('/') + 1);
  for (const char *at : {"", QLNCL_PDF_DIR "/"}) {
    if (void *lib = dlopen((dir + at + "qlncl-pdf.so").c_str(), RTLD_NOW | RTLD_LOCAL)) return lib;
    why = dlerror();
  }
  return nullptr;
}

// Loads the PDF writer and checks the paper and the font, before any file
// is opened.
bool OpenPdf(const std::string &title) {
  std::string why = "this qlncl was built without PDF support";
  void *lib = QLNCL_PDF_DIR[0] ? LoadPdfModule(why) : nullptr;
  if (!lib) return Fail("--pdf", why), false;
  pdf.open = reinterpret_cast<PdfOpen>(dlsym(lib, "qlncl_pdf_open"));
  pdf.start = reinterpret_cast<PdfStart>(dlsym(lib, "qlncl_pdf_start"));
  pdf.write = reinterpret_cast<PdfWrite>(dlsym(lib, "qlncl_pdf_write"));
  pdf.finish = reinterpret_cast<PdfFinish>(dlsym(lib, "qlncl_pdf_finish"));
  if (!pdf.open || !pdf.start || !pdf.write || !pdf.finish) return Fail("--pdf", "the PDF module is not this qlncl's"), false;
  SetLeftMargin();
  SetBars();
  PdfRequest r{opt.paper, opt.landscape, opt.font, leftmargin + std::max(long(ln_length), bar_length),
               std::max(tm_length, 0) + long(std::max(pg_length, 4)), title.c_str(), t};
  char reason[512];
  pdf.writer = pdf.open(&r, reason, sizeof reason);
  if (!pdf.writer) return Fail("", reason), false;
  return true;
}

// Sends the listing to `fd`, through the PDF writer for --pdf.
void AttachListing(int fd) {
  if (!opt.pdf) return OutPutFile.Attach(fd);
  pdf.start(pdf.writer, fd);
  OutPutFile.Attach([](void *w, const char *s, size_t n) { return pdf.write(w, s, n); }, pdf.writer);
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

// Why the console cannot share the regular file `st` with the listing,
// or null: console text would land in it.
const char *ConsoleInListing(const struct stat &st) {
  struct stat c;
  if (!S_ISREG(st.st_mode)) return nullptr;
  if (fstat(1, &c) == 0 && SameFile(c, st)) return "is also standard output";
  if (fstat(2, &c) == 0 && SameFile(c, st)) return "is also standard error";
  return nullptr;
}

// The listing file.  A listing that goes to a path is written to a new
// file beside it and renamed over the path only once it is complete, so
// a failed or interrupted run leaves whatever was there before; a path
// that is a device or a FIFO is written directly.
struct Listing {
  std::string name;  // as the banner shows it: "-" for standard output
  std::string dest;  // the path a complete listing is renamed to; empty: written directly
  int fd = -1;
} listing;

// The temporary file while it is there, for the signal handler to remove.
char *volatile temp_name = nullptr;

// Forgets the temporary file, removing it unless it was renamed into place.
void DropTemp(bool renamed) {
  char *name = temp_name;
  temp_name = nullptr;
  if (name && !renamed) unlink(name);
  std::free(name);
}

extern "C" void OnSignal(int sig) {
  if (char *name = temp_name) unlink(name);
  signal(sig, SIG_DFL);
  raise(sig);
}

// A path the user typed, its symbolic links followed to the final target
// (which need not exist).
std::string Followed(std::string path) {
  for (int hops = 0; hops < 40; hops++) {
    char target[PATH_MAX];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n < 0) break;
    size_t slash = path.rfind('/');
    std::string dir = target[0] == '/' || slash == std::string::npos ? "" : path.substr(0, slash + 1);
    path = dir + std::string(target, size_t(n));
  }
  return path;
}

// The new file beside `dest`, with the input's read and write bits less
// the umask; -1 when the directory does not let us make it.
int CreateTemp(const std::string &dest, mode_t mode) {
  size_t slash = dest.rfind('/');
  std::string name = (slash == std::string::npos ? "" : dest.substr(0, slash + 1)) + ".qlncl-XXXXXX";
  char *tmpl = strdup(name.c_str());
  if (!tmpl) throw std::bad_alloc();
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, OnSignal);
  int fd = mkostemp(tmpl, O_CLOEXEC);
  if (fd < 0) {
    std::free(tmpl);
    return -1;
  }
  temp_name = tmpl;
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, mode & ~mask) != 0) {
    close(fd);
    DropTemp(false);
    return -1;
  }
  return fd;
}

// Opens the listing at `path`: a path the user typed (`typed`) is
// followed through its symbolic links, a derived one is replaced, link
// and all.  Refused before anything is written when it is the input.
int OpenListing(const std::string &path, bool typed, const struct stat &input, mode_t mode) {
  std::string dest = typed ? Followed(path) : path;
  struct stat st, at;
  bool exists = stat(dest.c_str(), &st) == 0, link = lstat(dest.c_str(), &at) == 0 && S_ISLNK(at.st_mode);
  if (exists && SameFile(st, input)) return Fail(path, "is the input file itself");
  if (exists && S_ISDIR(st.st_mode)) return CannotOpen(path);
  if (!link && exists && !S_ISREG(st.st_mode)) {
    int fd = open(dest.c_str(), O_WRONLY | O_CLOEXEC);
    return fd < 0 ? CannotOpen(path) : fd;
  }
  if (const char *why = !link && exists ? ConsoleInListing(st) : nullptr) return Fail(path, why);
  listing.dest = dest;
  int fd = CreateTemp(dest, mode);
  return fd < 0 ? CannotOpen(path) : fd;
}

// The listing on standard output: refused when that is the input itself,
// or a file that standard error writes to as well.
int OpenStandardOutput(const struct stat &input) {
  struct stat st, err;
  if (fstat(1, &st) == 0 && S_ISREG(st.st_mode) && SameFile(st, input))
    return Fail("standard output", "is the input file itself");
  if (fstat(1, &st) == 0 && S_ISREG(st.st_mode) && fstat(2, &err) == 0 && SameFile(st, err))
    return Fail("standard error", "is the same file as standard output, the listing");
  return dup(1);
}

// Ends the listing: closes it and, once it is complete, puts it in place.
// On any failure the temporary file goes and the path keeps what it held.
bool FinishListing(bool complete) {
  bool ok = OutPutFile.Close();
  std::string why = ok ? "" : std::strerror(OutPutFile.err);
  if (opt.pdf) {
    char reason[256];
    if (int err = pdf.finish(pdf.writer, reason, sizeof reason)) {
      ok = false;
      why = err < 0 ? reason : std::strerror(err);
    }
  }
  if (ok && complete && !listing.dest.empty() && rename(temp_name, listing.dest.c_str()) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  DropTemp(ok && complete);
  if (!ok) Fail(listing.name == "-" ? "standard output" : listing.name, why);
  return ok;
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
  if (opt.pdf && !OpenPdf(path)) return -1;
  struct stat input;
  int in = OpenInput(path, input);
  if (in < 0) return CannotOpen(path);
  bool to_stdout = opt.output ? std::strcmp(opt.output, "-") == 0 : path == "-";
  listing.name = to_stdout ? "-" : opt.output ? opt.output : GetFilename(path);
  mode_t mode = path != "-" && S_ISREG(input.st_mode) ? input.st_mode & 0666 : 0666;
  int out = to_stdout ? OpenStandardOutput(input) : OpenListing(listing.name, opt.output != nullptr, input, mode);
  if (out < 0) return -1;
  InPutFile.Attach(in);
  AttachListing(out);

  FILE *console = to_stdout ? stderr : stdout;
  if (!opt.quiet) Banner(console, path, listing.name);
  long records = PutListing(path);
  int read_err = InPutFile.err;
  InPutFile.Close();
  if (!FinishListing(read_err == 0)) return -1;
  if (read_err) return Fail(path, std::strerror(read_err));
  if (!opt.quiet) std::fprintf(console, "Processed %ld Lines\n", records);
  return !ConsoleOk(console) ? -1 : opt.exit_zero ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc &) {
    DropTemp(false);  // the path keeps what it held
    return Fail("", "out of memory");
  }
}
