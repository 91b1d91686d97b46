// A run: the files of the command line, each listed beside itself or
// all into one document.

#include "run.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/console.h"
#include "io/listing_file.h"
#include "io/stream.h"
#include "listing/contents.h"
#include "listing/document.h"
#include "listing/page.h"
#include "pdf/module.h"

namespace {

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

// The place a path names: its directory (by device and inode, or by its
// name when it cannot be looked at) and the name in it.
std::string Place(const std::string &path) {
  size_t at = path.rfind('/') + 1;  // 0 without a slash
  std::string dir = at ? path.substr(0, at) : "./";
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) dir = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/";
  return dir + path.substr(at);
}

// A file's identity, its device and inode.
std::pair<dev_t, ino_t> Identity(const struct stat &st) { return {st.st_dev, st.st_ino}; }

void LeaveOut(const Command &c, Input &in, const char *what) {
  if (!c.quiet) Fail(in.path, std::string(what) + ", left out");
  in.left_out = true;
}

// Opens an input to list into `stream`, its status in `st` and what its
// listing may be read by in `permissions`; false when it cannot be read
// (told), or when it is left out (told unless quiet) while `sift`: a
// directory, or a file whose first block holds a NUL byte.
bool OpenToList(const Command &c, Input &in, InStream &stream, struct stat &st, bool sift,
                Permissions *permissions = nullptr) {
  int fd = OpenInput(in.path, st, c.closed, !sift);
  if (fd == -2) return LeaveOut(c, in, "a directory"), false;
  if (fd < 0) return false;
  if (permissions) *permissions = ListingPermissions(fd, st);
  stream.Attach(fd);
  if (sift && stream.Ensure(1) && std::memchr(stream.p, 0, size_t(stream.end - stream.p))) {
    stream.Close();
    return LeaveOut(c, in, "not text"), false;
  }
  return true;
}

// Whether a run sifts its inputs: several files without --all.
bool Sifts(const Command &c) { return c.paths.size() > 1 && !c.all; }

// The console: standard error while the listing goes to standard output.
FILE *ConsoleFor(const std::string &listing) { return listing == "-" ? stderr : stdout; }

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
  if (in.path == "-")
    return Fail("-", "standard input cannot be read twice, as --contents and r in --pages need"), false;
  InStream stream;
  struct stat st;
  if (!OpenToList(c, in, stream, st, Sifts(c))) return in.left_out;
  if (!S_ISREG(st.st_mode))
    return Fail(in.path, "not a regular file, that --contents and r in --pages can read twice"), false;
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

// Ends the listing's writing: closes it, and the PDF document; false,
// told, when a write failed.
bool Close(OutStream &out, PdfModule *pdf, const std::string &name) {
  std::string why;
  bool ok = out.Close();
  if (!ok) why = std::strerror(out.err);
  if (pdf && !pdf->Finish(why)) ok = false;
  if (!ok) Fail(name == "-" ? "standard output" : name, why);
  return ok;
}

// Puts a complete listing in place once the console has taken its report:
// a run that fails leaves the path as it was.  0, or -1 told.
int Commit(FILE *console, ListingFile &file, const std::string &name) {
  std::string why;
  if (!ConsoleOk(console)) return -1;
  return file.Commit(why) ? 0 : Fail(name, why);
}

// Where a listing goes: its target opened and the stream attached, drawn
// for --pdf; false, told, when it cannot be.
bool OpenTarget(const Command &c, const std::string &name, bool typed, const struct stat &input,
                const Permissions &permissions, ListingFile &file, PdfModule &pdf, OutStream &out) {
  int fd = name == "-" ? file.OpenStandardOutput(input) : file.Open(name, typed, input, permissions);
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
int ListOne(const Command &c, const Layout &layout, Input &in, const std::string &name, FILE *console, size_t at,
            size_t files) {
  if (c.pages.CountsFromTheEnd() && !Count(c, layout, in)) return -1;
  if (in.left_out) return 0;
  PdfModule pdf;
  std::string why;
  if (c.pdf && !pdf.Open(c.pdf_options, layout, in.path, why)) return Fail("", why);
  InStream stream;
  struct stat st;
  Permissions permissions;
  if (!OpenToList(c, in, stream, st, Sifts(c), &permissions)) return in.left_out ? 0 : -1;
  ListingFile file(c.closed);
  OutStream out;
  if (!OpenTarget(c, name, c.output, st, permissions, file, pdf, out)) return -1;
  if (!c.quiet) Banner(console, in.path, name, layout);
  SheetMarks marks(pdf, !c.pages.Everything(), files);
  marks.file = at;
  Document document(out, c.pages, in.pages, c.pdf ? &marks : nullptr);
  ShowProgress(at, files, 0);
  long lines = 0;
  bool complete = Compose(layout, document, in.path, stream, lines);
  document.End();
  complete = complete && !NoPageKept(document);
  if (!Close(out, c.pdf ? &pdf : nullptr, name) || !complete) return -1;
  if (!c.quiet) Report(console, lines);
  return Commit(console, file, name);
}

// What cannot be listed as asked is refused before anything is written:
// two inputs whose listings would be one file, a listing that would be an
// input, or the file that standard output or standard error writes to.
bool Collide(const std::vector<Input> &inputs, const std::vector<std::string> &names) {
  std::map<std::pair<dev_t, ino_t>, size_t> input_at;
  std::map<std::string, size_t> listed_at;
  struct stat st, out, err;
  for (size_t i = 0; i < inputs.size(); i++)
    if (inputs[i].path != "-" && stat(inputs[i].path.c_str(), &st) == 0) input_at.emplace(Identity(st), i);
  bool out_file = fstat(1, &out) == 0 && S_ISREG(out.st_mode), err_file = fstat(2, &err) == 0 && S_ISREG(err.st_mode);
  for (size_t i = 0; i < inputs.size(); i++) {
    auto [other, fresh] = listed_at.emplace(names[i] == "-" ? "-" : Place(names[i]), i);
    if (!fresh)
      return Fail(inputs[other->second].path + ", " + inputs[i].path,
                  "both would be listed to " + names[i] + " (--output=FILE lists them into one document)"),
             true;
    if (names[i] == "-" || stat(names[i].c_str(), &st) != 0) continue;
    auto input = input_at.find(Identity(st));
    if (input != input_at.end() && input->second == i) return Fail(names[i], "is the input file itself"), true;
    if (input != input_at.end())
      return Fail(inputs[i].path, "its listing " + names[i] + " is " + inputs[input->second].path + ", an input"),
             true;
    if (out_file && SameFile(st, out)) return Fail(names[i], "is also standard output"), true;
    if (err_file && SameFile(st, err)) return Fail(names[i], "is also standard error"), true;
  }
  return false;
}

}  // namespace

int ListEach(const Command &c, const Layout &layout) {
  std::vector<Input> inputs(c.paths.begin(), c.paths.end());
  std::vector<std::string> names;
  for (const Input &in : inputs) names.push_back(in.path == "-" ? "-" : ListingPathFor(in.path, c.pdf));
  if (inputs.size() > 1 && Collide(inputs, names)) return -1;
  bool to_stdout = std::find(names.begin(), names.end(), "-") != names.end();
  FILE *console = to_stdout ? stderr : stdout;  // console text never goes into a listing
  int status = 0;
  for (size_t i = 0; i < inputs.size(); i++)
    if (ListOne(c, layout, inputs[i], names[i], console, i + 1, inputs.size()) != 0) status = -1;
  return status;
}

namespace {

// Looks at a document's inputs before anything is written: what the
// document may be read by, no more than any of them lets read (inputs of
// different groups leave the group nothing); false, told, when the
// document would be one of them (standard output too, where it is a file).
bool Survey(const std::string &name, const std::vector<Input> &inputs, Permissions &all) {
  if (std::count_if(inputs.begin(), inputs.end(), [](const Input &in) { return in.path == "-"; }) > 1)
    return Fail("-", "standard input named twice"), false;
  struct stat target, st;
  bool exists = name == "-" ? fstat(1, &target) == 0 && S_ISREG(target.st_mode) : stat(name.c_str(), &target) == 0;
  bool first = true, one_group = true;
  for (const Input &in : inputs) {
    if (in.left_out) continue;
    bool there = (in.path == "-" ? fstat(0, &st) : stat(in.path.c_str(), &st)) == 0;
    // what goes to standard output stays written: an input that cannot be read is told first
    if (name == "-" && in.path != "-" && (!there || access(in.path.c_str(), R_OK) != 0))
      return CannotOpen(in.path), false;
    if (!there) continue;
    if (exists && SameFile(st, target))
      return Fail(name == "-" ? "standard output" : name, "is the input file itself"), false;
    Permissions p = ListingPermissions(in.path == "-" ? 0 : -1, st);  // a named FIFO is no pipe
    all.mode &= p.mode;
    one_group = one_group && (first || p.group == all.group);
    all.group = p.group;
    first = false;
  }
  if (!one_group) all = {mode_t(all.mode & ~070), gid_t(-1)};
  return true;
}

// The next input to list into the document, opened; false at the end or
// when one cannot be read (told, `failed` set).
bool NextInput(const Command &c, std::vector<Input> &inputs, size_t &i, InStream &stream, struct stat &st,
               bool &failed) {
  bool sift = Sifts(c) && !c.contents && !c.pages.CountsFromTheEnd();  // else the count has sifted
  for (; i < inputs.size(); i++) {
    if (inputs[i].left_out) continue;
    if (OpenToList(c, inputs[i], stream, st, sift)) return true;
    if (!inputs[i].left_out) return failed = true, false;
  }
  return false;
}

// Lists every input from inputs[i], which is open in `stream`, into the
// document (Survey has refused one that is the document itself); false,
// told, when one cannot be read or changed since it was counted.  The
// banner names each as it comes; `lines`: the total.
bool ListAll(const Command &c, const Layout &layout, const std::string &name, std::vector<Input> &inputs, size_t i,
             InStream &stream, struct stat &st, Document &document, SheetMarks &marks, long &lines) {
  bool failed = false;
  bool counted = c.contents || c.pages.CountsFromTheEnd();
  do {
    Input &in = inputs[i];
    if (!c.quiet) BannerFrom(ConsoleFor(name), in.path);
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

}  // namespace

int ListDocument(const Command &c, const Layout &layout) {
  std::vector<Input> inputs(c.paths.begin(), c.paths.end());
  for (Input &in : inputs)
    if ((c.contents || c.pages.CountsFromTheEnd()) && !Count(c, layout, in)) return -1;
  long contents_pages = 0, pages = 0, lines = 0;
  std::string contents = c.contents ? Contents(layout, inputs, contents_pages) : "";
  for (const Input &in : inputs) pages += in.pages;
  const std::string name = DescriptorNamed(c.output) == 1 ? "-" : c.output;
  PdfModule pdf;
  std::string why, title = inputs.size() == 1 || name == "-" ? inputs[0].path : name;
  if (c.pdf && !pdf.Open(c.pdf_options, layout, title, why)) return Fail("", why);
  size_t i = 0;
  bool failed = false;
  InStream stream;
  struct stat st;
  if (!NextInput(c, inputs, i, stream, st, failed))
    return failed ? -1 : Fail("", "no file to list: each was left out");
  ListingFile file(c.closed);
  OutStream out;
  Permissions permissions;
  if (!Survey(name, inputs, permissions) || !OpenTarget(c, name, true, st, permissions, file, pdf, out)) return -1;
  FILE *console = ConsoleFor(name);
  if (!c.quiet) BannerHead(console);
  SheetMarks marks(pdf, inputs.size() > 1 || c.contents || !c.pages.Everything(), inputs.size());
  Document document(out, c.pages, contents_pages + pages, c.pdf ? &marks : nullptr);
  if (c.contents) {
    InStream text;
    text.Attach(TextInput(contents));
    long rows;
    Compose(layout, document, "Contents", text, rows);
  }
  bool complete = ListAll(c, layout, name, inputs, i, stream, st, document, marks, lines);
  if (!c.quiet) BannerTail(console, name, layout);
  document.End();
  complete = complete && !NoPageKept(document);
  if (!Close(out, c.pdf ? &pdf : nullptr, name) || !complete) return -1;
  if (!c.quiet) Report(console, lines);
  return Commit(console, file, name);
}
