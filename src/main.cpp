// qlncl: lists source files for printing, every line numbered, long lines
// wrapped, the text cut into pages.
//
//     qlncl [options] file [file|option]... [line length [page length
//           [left margin [top margin [header string]]]]]
//
// Each listing goes beside its input as name.qln; with --output, every
// listing goes into one document there.  Input "-" is standard input,
// listed to standard output.  Status 1 after a complete run (0 with
// --exit-zero), 0 after the usage text, -1 (255) on any failure.

#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cli/console.h"
#include "cli/options.h"
#include "io/listing_file.h"
#include "io/stream.h"
#include "listing/contents.h"
#include "listing/document.h"
#include "listing/page.h"
#include "pdf/module.h"

namespace {

namespace fs = std::filesystem;

// One input of the run, and what a count of its listing found.
struct Input {
  std::string path;
  long lines = 0, pages = 0;
  bool left_out = false;  // not text, in a run of several files
};

// The listing goes beside the input: the file name up to its first '.'
// (leading dots aside), then ".qln" (".pdf" for --pdf).  src/main.c gives
// src/main.qln.
std::string ListingPathFor(const std::string &src, bool pdf) {
  size_t base = src.rfind('/');
  base = base == std::string::npos ? 0 : base + 1;
  size_t dot = src.find_first_not_of('.', base);
  if (dot != std::string::npos) dot = src.find('.', dot);
  return src.substr(0, dot) + (pdf ? ".pdf" : ".qln");
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The listing's file bits: those of the input when it is a regular file.
mode_t ModeFor(const std::string &path, const struct stat &st) {
  return path != "-" && S_ISREG(st.st_mode) ? st.st_mode & 0666 : 0666;
}

void LeaveOut(const Command &c, Input &in, const char *what) {
  if (!c.quiet) Fail(in.path, std::string(what) + ", left out");
  in.left_out = true;
}

// Opens an input to list into `stream`, its status in `st`; false, told,
// when it cannot be read.
bool OpenToList(const Command &c, const Input &in, InStream &stream, struct stat &st) {
  int fd = OpenInput(in.path, st);
  if (fd < 0) {
    CannotOpen(in.path);
    if (c.paths.size() > 1) std::fputc('\n', stderr);  // each on a line of its own
    return false;
  }
  stream.Attach(fd);
  return true;
}

// In a run of several files without --all, a directory and a file whose
// first block holds a NUL byte are left out (told unless quiet) before
// anything is listed; one that cannot be read is told when its turn comes.
void Sift(const Command &c, std::vector<Input> &inputs) {
  if (inputs.size() < 2 || c.all) return;
  InStream stream;
  for (Input &in : inputs) {
    struct stat st;
    int fd = in.path == "-" ? -1 : OpenInput(in.path, st);
    if (in.path != "-" && stat(in.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) LeaveOut(c, in, "a directory");
    if (fd < 0) continue;
    stream.Attach(fd);
    if (stream.Ensure(1) && std::memchr(stream.p, 0, size_t(stream.end - stream.p))) LeaveOut(c, in, "not text");
    stream.Close();
  }
}

// Composes the listing of `in` into `document`; false, told, when the
// input cannot be read to its end.
bool Compose(const Layout &layout, Document &document, const std::string &path, InStream &in, long &lines) {
  document.StartListing(path);
  lines = Composer(layout, document).PutListing(path, in);
  int err = in.err;
  in.Close();
  if (err) Fail(path, std::strerror(err));
  return err == 0;
}

// Counts the lines and pages of an input's listing, for a contents
// listing or a selection that counts from the end; false, told, when it
// cannot be read.
bool Count(const Command &c, const Layout &layout, Input &in) {
  if (in.path == "-") return Fail("-", "standard input cannot be read twice, as --contents and r in --pages need"), false;
  InStream stream;
  struct stat st;
  if (!OpenToList(c, in, stream, st)) return false;
  OutStream nowhere;
  nowhere.Attach(-1);
  Document document(nowhere);
  if (!Compose(layout, document, in.path, stream, in.lines)) return false;
  in.pages = document.pages();
  return true;
}

// The contents listing's rows, and so its own pages, fixed together:
// where each file starts depends on how many pages the contents take.
std::string Contents(const Layout &layout, const std::vector<Input> &inputs, long &pages) {
  std::string text;
  pages = 1;
  for (int round = 0; round < 8; round++) {
    std::vector<ContentsRow> rows;
    long start = pages + 1;
    for (const Input &in : inputs) {
      if (in.left_out) continue;
      rows.push_back({in.path, in.lines, in.pages, start});
      start += in.pages;
    }
    text = ContentsText(rows, layout.wrap);
    OutStream nowhere;
    nowhere.Attach(-1);
    Document document(nowhere);
    InStream stream;
    stream.Attach(TextInput(text));
    long lines;
    Compose(layout, document, "Contents", stream, lines);
    if (document.pages() == pages) break;
    pages = document.pages();
  }
  return text;
}

// Ends the listing: closes it and, once it is complete, puts it in place.
// On any failure the temporary file goes and the path keeps what it held.
bool Finish(OutStream &out, PdfModule *pdf, ListingFile &file, bool complete, const std::string &name) {
  std::string why;
  bool ok = out.Close();
  if (!ok) why = std::strerror(out.err);
  if (pdf && !pdf->Finish(why)) ok = false;
  if (ok && complete && !file.Commit(why)) ok = false;
  file.Abandon();
  if (!ok && !why.empty()) Fail(name == "-" ? "standard output" : name, why);
  return ok;
}

// Where a listing goes: its target opened and the stream attached, drawn
// for --pdf; false, told, when it cannot be.
bool OpenTarget(const Command &c, const std::string &name, bool typed, const struct stat &input, mode_t mode,
                ListingFile &file, PdfModule &pdf, OutStream &out) {
  int fd = name == "-" ? file.OpenStandardOutput(input) : file.Open(name, typed, input, mode);
  if (fd < 0) return false;
  if (c.pdf)
    pdf.Attach(out, fd);
  else
    out.Attach(fd);
  return true;
}

bool NoPageKept(const Document &document) {
  return !document.kept() && Fail("--pages", "keeps no page of the document");
}

// Told of each page of a PDF document: shows how far the run is, and
// hands the page's number and bookmark to the writer where the document
// has labels and bookmarks.
class SheetMarks : public PageMarks {
 public:
  SheetMarks(PdfModule &pdf, bool labelled, size_t files) : pdf_(pdf), labelled_(labelled), files_(files) {}
  void Mark(long page, const char *listing) override {
    ShowProgress(file, files_, page);
    if (labelled_) pdf_.Mark(page, listing);
  }
  size_t file = 1;  // the one being listed

 private:
  PdfModule &pdf_;
  const bool labelled_;
  const size_t files_;
};

// One listing beside its input, or on standard output for "-": as a run
// of one file makes it.  0, or -1 told.
int ListOne(const Command &c, const Layout &layout, Input &in, const std::string &name, size_t at, size_t files) {
  if (c.pages.CountsFromTheEnd() && !Count(c, layout, in)) return -1;
  PdfModule pdf;
  std::string why;
  if (c.pdf && !pdf.Open(c.pdf_options, layout, in.path, why)) return Fail("", why);
  InStream stream;
  struct stat st;
  if (!OpenToList(c, in, stream, st)) return -1;
  ListingFile file;
  OutStream out;
  if (!OpenTarget(c, name, c.output, st, ModeFor(in.path, st), file, pdf, out)) return -1;
  FILE *console = name == "-" ? stderr : stdout;
  if (!c.quiet) Banner(console, {in.path}, name, layout);
  SheetMarks marks(pdf, !c.pages.Everything(), files);
  marks.file = at;
  Document document(out, c.pages, in.pages, c.pdf ? &marks : nullptr);
  ShowProgress(at, files, 0);
  long lines = 0;
  bool complete = Compose(layout, document, in.path, stream, lines);
  document.End();
  complete = complete && !NoPageKept(document);
  if (!Finish(out, c.pdf ? &pdf : nullptr, file, complete, name) || !complete) return -1;
  if (!c.quiet) Report(console, lines);
  return ConsoleOk(console) ? 0 : -1;
}

// Two inputs whose listings would be one file, or a listing that would
// be another input, are refused before anything is written.
bool Collide(const std::vector<Input> &inputs, const std::vector<std::string> &names) {
  for (size_t i = 0; i < inputs.size(); i++) {
    struct stat target, other;
    bool exists = names[i] != "-" && stat(names[i].c_str(), &target) == 0;
    for (size_t j = 0; j < inputs.size(); j++) {
      if (j < i && fs::path(names[j]).lexically_normal() == fs::path(names[i]).lexically_normal())
        return Fail(inputs[j].path + ", " + inputs[i].path,
                    "both would be listed to " + names[i] + " (--output=FILE lists them into one document)"),
               true;
      if (j != i && exists && inputs[j].path != "-" && stat(inputs[j].path.c_str(), &other) == 0 &&
          SameFile(target, other))
        return Fail(inputs[i].path, "its listing " + names[i] + " is " + inputs[j].path + ", an input"), true;
    }
  }
  return false;
}

// Each file listed beside itself.
int ListEach(const Command &c, const Layout &layout, std::vector<Input> &inputs) {
  std::vector<std::string> names;
  for (const Input &in : inputs) names.push_back(in.path == "-" ? "-" : ListingPathFor(in.path, c.pdf));
  if (Collide(inputs, names)) return -1;
  Sift(c, inputs);
  int status = 0;
  for (size_t i = 0; i < inputs.size(); i++)
    if (!inputs[i].left_out && ListOne(c, layout, inputs[i], names[i], i + 1, inputs.size()) != 0) status = -1;
  return status;
}

// The bits of a document: those that every input that is a regular file
// has.
mode_t ModeFor(const std::vector<Input> &inputs) {
  mode_t mode = 0666;
  for (const Input &in : inputs) {
    struct stat st;
    if (in.path != "-" && stat(in.path.c_str(), &st) == 0) mode &= ModeFor(in.path, st);
  }
  return mode;
}

// The next input to list into the document, opened; false at the end or
// when one cannot be read (told, `failed` set).
bool NextInput(const Command &c, std::vector<Input> &inputs, size_t &i, InStream &stream, struct stat &st,
               bool &failed) {
  for (; i < inputs.size(); i++) {
    if (inputs[i].left_out) continue;
    if (OpenToList(c, inputs[i], stream, st)) return true;
    return failed = true, false;
  }
  return false;
}

// Lists every input from inputs[i], which is open in `stream`, into the
// document; false, told, when one cannot be read, is the document's own
// file (`target`), or changed since it was counted.  `lines`: the total.
bool ListAll(const Command &c, const Layout &layout, std::vector<Input> &inputs, size_t i, InStream &stream,
             struct stat &st, Document &document, SheetMarks &marks, long &lines) {
  const std::string name = c.output;
  struct stat target;
  bool exists = name != "-" && stat(name.c_str(), &target) == 0, failed = false;
  bool counted = c.contents || c.pages.CountsFromTheEnd();
  do {
    Input &in = inputs[i];
    if (exists && SameFile(st, target)) return Fail(name, "is the input file itself"), false;
    marks.file = i + 1;
    ShowProgress(i + 1, inputs.size(), document.pages());
    long before = document.pages(), listed;
    if (!Compose(layout, document, in.path, stream, listed)) return false;
    if (counted && (listed != in.lines || document.pages() - before != in.pages))
      return Fail(in.path, "changed while it was listed"), false;
    lines += listed;
  } while (++i, NextInput(c, inputs, i, stream, st, failed));
  return !failed;
}

// Every file into one document at --output, in order, a contents listing
// first with --contents; nothing is written unless every file is listed
// whole.  One banner names every input.
int ListDocument(const Command &c, const Layout &layout, std::vector<Input> &inputs) {
  Sift(c, inputs);
  std::vector<std::string> listed;
  for (Input &in : inputs) {
    if (in.left_out) continue;
    if ((c.contents || c.pages.CountsFromTheEnd()) && !Count(c, layout, in)) return -1;
    listed.push_back(in.path);
  }
  if (listed.empty()) return Fail("", "no file to list: each was left out");
  long contents_pages = 0, pages = 0, lines = 0;
  std::string contents = c.contents ? Contents(layout, inputs, contents_pages) : "";
  for (const Input &in : inputs) pages += in.pages;
  const std::string name = c.output;
  PdfModule pdf;
  std::string why, title = inputs.size() == 1 || name == "-" ? inputs[0].path : name;
  if (c.pdf && !pdf.Open(c.pdf_options, layout, title, why)) return Fail("", why);
  size_t i = 0;
  bool failed = false;
  InStream stream;
  struct stat st;
  if (!NextInput(c, inputs, i, stream, st, failed)) return -1;
  ListingFile file;
  OutStream out;
  if (!OpenTarget(c, name, true, st, ModeFor(inputs), file, pdf, out)) return -1;
  FILE *console = name == "-" ? stderr : stdout;
  if (!c.quiet) Banner(console, listed, name, layout);
  SheetMarks marks(pdf, inputs.size() > 1 || c.contents || !c.pages.Everything(), inputs.size());
  Document document(out, c.pages, contents_pages + pages, c.pdf ? &marks : nullptr);
  if (c.contents) {
    InStream text;
    text.Attach(TextInput(contents));
    long rows;
    Compose(layout, document, "Contents", text, rows);
  }
  bool complete = ListAll(c, layout, inputs, i, stream, st, document, marks, lines);
  document.End();
  complete = complete && !NoPageKept(document);
  if (!Finish(out, c.pdf ? &pdf : nullptr, file, complete, name) || !complete) return -1;
  if (!c.quiet) Report(console, lines);
  return ConsoleOk(console) ? 0 : -1;
}

int Run(int argc, char **argv) {
  OpenStandardDescriptors();
  time_t print_time;
  if (!TakePrintTime(print_time)) return -1;
  Command command = ReadCommandLine(argc, argv);
  switch (command.request) {
    case Command::kFailed: return -1;
    case Command::kVersion: std::printf("qlncl %s\n", kVersion); return ConsoleOk(stdout) ? 0 : -1;
    case Command::kUsage: Usage(argc > 0 ? argv[0] : "qlncl"); return ConsoleOk(stdout) ? 0 : -1;
    case Command::kRun: break;
  }
  if (command.contents && !command.output) return Fail("--contents", "needs --output: one document");
  command.settings.print_time = print_time;
  const Layout layout(command.settings);
  std::vector<Input> inputs;
  for (const std::string &path : command.paths) inputs.push_back({path});
  StartProgress(!command.quiet && (inputs.size() > 1 || command.pdf));
  int status = command.output ? ListDocument(command, layout, inputs) : ListEach(command, layout, inputs);
  ClearProgress();
  return status != 0 ? -1 : command.exit_zero ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc &) {
    return Fail("", "out of memory");  // the listing file, unwound, kept what it held
  }
}
