#include "cli/options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "cli/console.h"
#include "cli/files_from.h"

const char kVersion[] = "1.1";

namespace {

// The closing paragraph of the usage text, ours: where options stand and
// what a file may be, then every option of the table (kOptions).
const char kClosingLead[] =
    "Options stand before or between the file names, never among the settings after them; a value follows '=' or "
    "comes as the next argument, and \"--\" ends the options.  A file may be a directory: the files under it are listed "
    "(in a git work tree, those git tracks or does not ignore).  The options:";
const char kClosingTail[] =
    "The README and the manual page that come with qlncl tell the layout of the listing, each option and how to "
    "build and install it.";

// A sheet has no printer after it to set tab stops: --pdf expands tabs
// at this length unless --tabs is given.
constexpr int kSheetTabLength = 8;

const char *SetTabs(Command &c, const char *v) {
  char *e;
  errno = 0;
  long n = std::isdigit((unsigned char)v[0]) ? std::strtol(v, &e, 10) : -1;
  if (n < 0 || n > 256 || *e || errno) return "must be a whole number from 0 to 256";
  c.settings.tb_length = int(n);
  c.tabs_given = true;
  return nullptr;
}

const char *SetOutput(Command &c, const char *v) {
  if (!*v) return "must name a file, or - for standard output";
  c.output = v;
  return nullptr;
}

const char *SetText(const char *v, const char *&to) {
  if (!*v) return "must not be empty";
  to = v;
  return nullptr;
}

const char *Flag(bool &to) { return to = true, nullptr; }

const char *SetPages(Command &c, const char *v) { return c.pages.Read(v); }

const char *SetFilesFrom(Command &c, const char *v) {
  if (c.files_from) return "may be given once";
  return SetText(v, c.files_from);
}

// An option that belongs to --pdf: the first one given is kept, so that
// a run without --pdf can name it.
const char *ForPdf(Command &c, const char *name, const char *why) {
  if (!c.pdf_only) c.pdf_only = name;
  return why;
}

const char *SetHighlight(Command &c, const char *v) {
  bool none = std::strcmp(v, "none") == 0;
  if (!none && std::strcmp(v, "auto") != 0) return "must be auto or none";
  c.pdf_options.highlight = !none;
  return nullptr;
}

const char *SetUp(Command &c, const char *v) {
  if (std::strcmp(v, "1") && std::strcmp(v, "2") && std::strcmp(v, "4")) return "must be 1, 2 or 4";
  c.pdf_options.up = v[0] - '0';
  return nullptr;
}

const char *SetFileAlign(Command &c, const char *v) {
  bool sheet = std::strcmp(v, "sheet") == 0;
  if (!sheet && std::strcmp(v, "next") != 0) return "must be next or sheet";
  c.pdf_options.file_sheet = sheet;
  return nullptr;
}

// An option that belongs to --print, kept as ForPdf keeps its own.
const char *ForPrint(Command &c, const char *name, const char *why) {
  if (!c.print_only) c.print_only = name;
  return why;
}

// --print alone (a null value): the user's default destination.
const char *SetPrint(Command &c, const char *v) {
  if (v && !*v) return "must name a destination, or be given without a value for the default one";
  c.print = true;
  c.print_options.queue = v;
  return nullptr;
}

const char *SetCopies(Command &c, const char *v) {
  char *e;
  errno = 0;
  long n = std::isdigit((unsigned char)v[0]) ? std::strtol(v, &e, 10) : -1;
  if (n < 1 || n > INT_MAX || *e || errno) return "must be a whole number, at least 1";
  c.print_options.copies = int(n);
  return nullptr;
}

// How the sheets are to be printed: where the binding margin goes, and
// what a print job asks for.
const char *SetSides(Command &c, const char *v) {
  const char *const sides[] = {"one-sided", "two-sided-long-edge", "two-sided-short-edge"};
  for (int i = 0; i < 3; i++)
    if (std::strcmp(v, sides[i]) == 0) return c.print_options.sides = sides[i], c.pdf_options.sides = i, nullptr;
  return "must be one-sided, two-sided-long-edge or two-sided-short-edge";
}

// A length: a decimal number, then its unit, mm, cm, in or pt; in points.
const char *SetBinding(Command &c, const char *v) {
  const struct {
    const char *unit;
    double points;
  } units[] = {{"mm", 72 / 25.4}, {"cm", 720 / 25.4}, {"in", 72}, {"pt", 1}};
  const char *digits = "0123456789";
  size_t whole = std::strspn(v, digits), part = v[whole] == '.' ? std::strspn(v + whole + 1, digits) : 0;
  const char *unit = v + whole + (v[whole] == '.' ? 1 + part : 0);
  double value = whole + part > 0 && whole <= 6 ? std::strtod(v, nullptr) : -1;
  for (const auto &u : units)
    if (value >= 0 && std::strcmp(unit, u.unit) == 0) return c.pdf_options.binding = value * u.points, nullptr;
  return "must be a length: a number and its unit, mm, cm, in or pt (as 12mm)";
}

const char *AddPrintOption(Command &c, const char *v) {
  if (v[0] == '=' || !std::strchr(v, '=')) return "must be NAME=VALUE";
  c.print_options.options.push_back(v);
  return nullptr;
}

// --version is answered before --help, whatever their order.
const char *Request(Command &c, Command::Request r) {
  if (r == Command::kVersion || c.request == Command::kRun) c.request = r;
  return nullptr;
}

// The options, a row each: its name, what its value is called in the
// usage text (none: it takes no value), and what it sets (a null result,
// or why the value is refused).
const struct Option {
  const char *name;
  const char *value;
  const char *(*set)(Command &c, const char *value);
  bool optional = false;  // the value comes only after '='; without one, `set` is given null
} kOptions[] = {
    {"tabs", "N", SetTabs},
    {"output", "FILE", SetOutput},
    {"quiet", nullptr, [](Command &c, const char *) { return Flag(c.quiet); }},
    {"exit-zero", nullptr, [](Command &c, const char *) { return Flag(c.exit_zero); }},
    {"pdf", nullptr, [](Command &c, const char *) { return Flag(c.pdf); }},
    {"paper", "NAME",
     [](Command &c, const char *v) { return ForPdf(c, "--paper", SetText(v, c.pdf_options.paper)); }},
    {"landscape", nullptr,
     [](Command &c, const char *) { return ForPdf(c, "--landscape", Flag(c.pdf_options.landscape)); }},
    {"font", "FAMILY", [](Command &c, const char *v) { return ForPdf(c, "--font", SetText(v, c.pdf_options.font)); }},
    {"highlight", "auto|none", [](Command &c, const char *v) { return ForPdf(c, "--highlight", SetHighlight(c, v)); }},
    {"language", "NAME",
     [](Command &c, const char *v) { return ForPdf(c, "--language", SetText(v, c.pdf_options.language)); }},
    {"theme", "NAME",
     [](Command &c, const char *v) { return ForPdf(c, "--theme", SetText(v, c.pdf_options.theme)); }},
    {"up", "1|2|4", [](Command &c, const char *v) { return ForPdf(c, "--up", SetUp(c, v)); }},
    {"file-align", "next|sheet",
     [](Command &c, const char *v) { return ForPdf(c, "--file-align", SetFileAlign(c, v)); }},
    {"title", "TEXT", [](Command &c, const char *v) { return ForPdf(c, "--title", SetText(v, c.pdf_options.title)); }},
    {"print", "QUEUE", SetPrint, true},
    {"copies", "N", [](Command &c, const char *v) { return ForPrint(c, "--copies", SetCopies(c, v)); }},
    {"sides", "SIDES", [](Command &c, const char *v) { return ForPdf(c, "--sides", SetSides(c, v)); }},
    {"binding", "LENGTH", [](Command &c, const char *v) { return ForPdf(c, "--binding", SetBinding(c, v)); }},
    {"print-option", "NAME=VALUE",
     [](Command &c, const char *v) { return ForPrint(c, "--print-option", AddPrintOption(c, v)); }},
    {"contents", nullptr, [](Command &c, const char *) { return Flag(c.contents); }},
    {"pages", "LIST", SetPages},
    {"files-from", "FILE", SetFilesFrom},
    {"null", nullptr, [](Command &c, const char *) { return Flag(c.null); }},
    {"all", nullptr, [](Command &c, const char *) { return Flag(c.all); }},
    {"help", nullptr, [](Command &c, const char *) { return Request(c, Command::kUsage); }},
    {"version", nullptr, [](Command &c, const char *) { return Request(c, Command::kVersion); }},
};

// Words filled onto lines of at most `width` columns, two blanks after a
// sentence's end, each line ended.
std::string Filled(const std::vector<std::string> &words, size_t width) {
  std::string text, line;
  for (const std::string &w : words) {
    std::string gap = line.empty() ? "" : line.ends_with('.') ? "  " : " ";
    if (!line.empty() && line.size() + gap.size() + w.size() > width) text += line + "\n", line.clear(), gap = "";
    line += gap + w;
  }
  return text + line + "\n";
}

// The words of a text, split at blanks.
void AddWords(std::vector<std::string> &words, const char *text) {
  std::string w;
  for (const char *p = text;; p++) {
    if (*p && *p != ' ') {
      w += *p;
    } else {
      if (!w.empty()) words.push_back(w), w.clear();
      if (!*p) return;
    }
  }
}

// The closing paragraph: its lead, every option with its value's name,
// its tail.
std::string Closing() {
  std::vector<std::string> words;
  AddWords(words, kClosingLead);
  for (const Option &o : kOptions)
    words.push_back(std::string("--") + o.name +
                    (!o.value ? "" : o.optional ? std::string("[=") + o.value + "]" : std::string("=") + o.value) +
                    (&o == std::end(kOptions) - 1 ? "." : ","));
  AddWords(words, kClosingTail);
  return Filled(words, 72);
}

// The option at argv[i] (it begins with "--"), its value the rest after
// '=' or the next argument; `i` moves on to the next argument.  False,
// told, when the option is refused.
bool ReadOption(int argc, char **argv, int &i, Command &c, Console &console) {
  std::string name = argv[i] + 2;
  size_t eq = name.find('=');
  const char *value = eq == std::string::npos ? nullptr : argv[i] + 3 + eq;
  name = name.substr(0, eq);
  const Option *o = std::begin(kOptions);
  while (o != std::end(kOptions) && name != o->name) o++;
  if (o == std::end(kOptions)) return console.Fail("--" + name, "unknown option");
  if (!o->value && value) return console.Fail("--" + name, "takes no value");
  if (o->value && !value && !o->optional) {
    if (++i == argc) return console.Fail("--" + name, "needs a value");
    value = argv[i];
  }
  if (const char *why = o->set(c, value || o->optional ? value : ""))
    return console.Fail("--" + name + (value ? " '" + std::string(value) + "'" : ""), why);
  i++;
  return true;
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

// True when s is a number and nothing more: blanks, a sign, digits.
bool WhollyANumber(const char *s) {
  while (std::isspace((unsigned char)*s)) s++;
  if (*s == '-' || *s == '+') s++;
  if (!std::isdigit((unsigned char)*s)) return false;
  while (std::isdigit((unsigned char)*s)) s++;
  return !*s;
}

// The positional settings, n of them; absent ones keep their defaults.
// A number's place taken by the name of a file that is there, and that
// is not wholly a number, is refused: that file was meant to be listed.
bool ReadSettings(int n, char **args, Settings &s, Console &console) {
  const struct {
    int *setting;
    const char *name;
  } numeric[] = {{&s.ln_length, "line length"},
                 {&s.pg_length, "page length"},
                 {&s.lm_length, "left margin"},
                 {&s.tm_length, "top margin"}};
  for (int i = 0; i < 4 && i < n; i++) {
    if (!WhollyANumber(args[i]) && access(args[i], F_OK) == 0)
      return console.Fail(args[i], std::string("a file or the ") + numeric[i].name + "? write ./" + args[i] +
                                       " to list it");
    if (!Decimal(args[i], *numeric[i].setting))
      return console.Fail(std::string(numeric[i].name) + " '" + args[i] + "'", "out of range");
  }
  if (n > 4) s.header = args[4];
  if (s.ln_length < 8) return console.Fail("line length '" + std::string(args[0]) + "'", "must be at least 8");
  return true;
}

// True when s reads as a number: blanks, a sign, then a digit.
bool Numeric(const char *s) {
  while (std::isspace((unsigned char)*s)) s++;
  if (*s == '-' || *s == '+') s++;
  return std::isdigit((unsigned char)*s);
}

// Options and file names in any order, up to the first argument that
// reads as a number once a file is named: it and all after it are the
// positional settings.  "--" ends the options.  Returns the index of the
// first setting, or -1 when an option is refused (told).
int ReadArguments(int argc, char **argv, Command &c, size_t &names_at, bool &ended, Console &console) {
  int i = 1;
  while (i < argc) {
    const char *a = argv[i];
    if (!ended && std::strcmp(a, "--") == 0) {
      ended = true;
      i++;
    } else if (!ended && a[0] == '-' && a[1] == '-') {
      bool listed = c.files_from;
      if (!ReadOption(argc, argv, i, c, console)) return -1;
      if (!listed && c.files_from) names_at = c.paths.size();
    } else if ((c.paths.empty() && !c.files_from) || !Numeric(a)) {
      c.paths.push_back(argv[i++]);
    } else {
      break;
    }
  }
  return i;
}

// The options that belong to --pdf make sense with it only; a language or
// a theme, only when highlighting.  False, told, otherwise.
bool PdfOptionsFit(const Command &c, Console &console) {
  if (c.print_only && !c.print) return console.Fail(c.print_only, "needs --print");
  if (c.pdf_only && !c.pdf && !c.print) return console.Fail(c.pdf_only, "needs --pdf");
  const char *styled = c.pdf_options.language ? "--language" : c.pdf_options.theme ? "--theme" : nullptr;
  if (styled && !c.pdf_options.highlight)
    return console.Fail(styled, "needs highlighting, which --highlight=none turns off");
  return true;
}

}  // namespace

bool TakePrintTime(time_t &print_time, Console &console) {
  const char *s = std::getenv("SOURCE_DATE_EPOCH");
  bool ok = true;
  print_time = std::time(nullptr);
  if (s) {
    char *e;
    errno = 0;
    long long v = std::strtoll(s, &e, 10);
    print_time = time_t(v);
    ok = (std::isdigit((unsigned char)s[0]) || (s[0] == '-' && std::isdigit((unsigned char)s[1]))) && !*e &&
         errno != ERANGE && print_time == v;
  }
  struct tm tm;
  if (ok && localtime_r(&print_time, &tm) && tm.tm_year <= INT_MAX - 1900) return true;
  if (s) return console.Fail(std::string("SOURCE_DATE_EPOCH '") + s + "'", "not a time in seconds since the epoch");
  return console.Fail("the clock", "its year does not fit the date line");
}

// The usage text comes for no argument, a lone argument beginning with
// -h (not after "--"), or --help.
Command ReadCommandLine(int argc, char **argv, unsigned closed_at_start, Console &console) {
  Command c;
  c.closed_at_start = closed_at_start;
  size_t names_at = 0;
  bool ended = false;
  int settings = ReadArguments(argc, argv, c, names_at, ended, console);
  if (settings < 0) c.request = Command::kFailed;
  if (c.request != Command::kRun) return c;
  if (!PdfOptionsFit(c, console)) {
    c.request = Command::kFailed;
    return c;
  }
  c.pdf = c.pdf || c.print;  // what is printed is the PDF
  if (c.pdf && !c.tabs_given) c.settings.tb_length = kSheetTabLength;
  c.lengths_given = settings < argc;
  bool lone_h = c.paths.size() == 1 && settings == argc && !ended && !c.files_from && c.paths[0].starts_with("-h");
  if ((c.paths.empty() && !c.files_from) || lone_h) {
    c.request = Command::kUsage;
  } else if (!ReadSettings(argc - settings, argv + settings, c.settings, console) ||
             (c.null && !c.files_from && !console.Fail("--null", "needs --files-from")) ||
             (c.files_from && !ReadNames(c, names_at, console)) ||
             (c.paths.empty() && !console.Fail("", "no file to list"))) {
    c.request = Command::kFailed;
  }
  return c;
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
              Closing().c_str());
}
