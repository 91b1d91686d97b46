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

void LeaveOut(const Command &c, Console &console, Input &in, const char *what) {
  if (!c.quiet) console.Fail(in.path, std::string(what) + ", left out");
  in.left_out = true;
}

// Opens an input to list into `stream`, its status in `st` and what its
// listing may be read by in `permissions`; false when it cannot be read
// (told), or when it is left out (told unless quiet) while `sift`: a
// directory, or a file whose first block holds a NUL byte.
bool OpenToList(const Command &c, Console &console, Input &in, InStream &stream, struct stat &st, bool sift,
                Permissions *permissions = nullptr) {
  int fd;
  if (Failed f = OpenInput(in.path, c.closed, fd, st)) {
    if (!sift || !S_ISDIR(st.st_mode)) return console.Fail(*f);
    LeaveOut(c, console, in, "a directory");
    return false;
  }
  if (permissions) *permissions = ListingPermissions(fd, st);
  stream.Attach(fd);
  if (sift && stream.Ensure(1) && std::memchr(stream.p, 0, size_t(stream.end - stream.p))) {
    stream.Close();
    LeaveOut(c, console, in, "not text");
    return false;
  }
  return true;
}

// Whether a run sifts its inputs: several files without --all.
bool Sifts(const Command &c) { return c.paths.size() > 1 && !c.all; }

// Composes the listing of `in` into `document`; false, told, when the
// input cannot be read to its end.
bool Compose(const Layout &layout, Console &console, Document &document, const std::string &path, InStream &in,
             long &lines) {
  document.StartListing(path);
  lines = Composer(layout, document).PutListing(path, in);
  int err = in.err;
  in.Close();
  return err == 0 || console.Fail(path, std::strerror(err));
}

// Counts the lines and pages of an input's listing, for a contents
// listing or a selection that counts from the end; false, told, when it
// cannot be read.
bool Count(const Command &c, const Layout &layout, Console &console, Input &in) {
  if (in.path == "-")
    return console.Fail("-", "standard input cannot be read twice, as --contents and r in --pages need");
  InStream stream;
  struct stat st;
  if (!OpenToList(c, console, in, stream, st, Sifts(c))) return in.left_out;
  if (!S_ISREG(st.st_mode))
    return console.Fail(in.path, "not a regular file, that --contents and r in --pages can read twice");
  OutStream nowhere;
  nowhere.Attach(-1);
  Document document(nowhere);
  if (!Compose(layout, console, document, in.path, stream, in.lines)) return false;
  in.pages = document.pages();
  return true;
}

// The contents listing's rows, and so its own pages, fixed together:
// where each file starts depends on how many pages the contents take.
std::string Contents(const Layout &layout, Console &console, const std::vector<Input> &inputs, long &pages) {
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
    Compose(layout, console, document, "Contents", stream, lines);
    if (document.pages() == pages) break;
    pages = document.pages();
  }
  return text;
}

// Where a listing goes: its target opened and the stream attached, drawn
// for --pdf; false, told, when it cannot be.
bool OpenTarget(const Command &c, Console &console, const std::string &name, bool typed, const struct stat &input,
                const Permissions &permissions, ListingFile &file, PdfModule &pdf, OutStream &out) {
  int fd;
  Failed f = name == "-" ? file.OpenStandardOutput(input, fd) : file.Open(name, typed, input, permissions, fd);
  if (f) return console.Fail(*f);
  if (c.pdf)
    pdf.Attach(out, fd);
  else
    out.Attach(fd);
  return true;
}

// Ends a listing whose records are all composed (`complete`, else one
// failed and was told): the last page, the stream closed, and the PDF
// document; the report, then the complete listing put in place once the
// console has taken it.  A run that fails leaves the path as it was.
// False, told, when anything failed.
bool EndListing(const Command &c, Console &console, const std::string &name, Document &document, bool complete,
                OutStream &out, PdfModule &pdf, ListingFile &file, long lines) {
  document.End();
  if (complete && !document.kept()) complete = console.Fail("--pages", "keeps no page of the document");
  std::string why;
  bool written = out.Close();
  if (!written) why = std::strerror(out.err);
  if (c.pdf && !pdf.Finish(why)) written = false;
  if (!written) return console.Fail(name == "-" ? "standard output" : name, why);
  if (!complete) return false;
  if (!c.quiet) console.Report(lines);
  if (!console.Flushed()) return false;
  if (Failed f = file.Commit()) return console.Fail(*f);
  return true;
}

// Told of each page of a PDF document: shows how far the run is, and
// hands the page's number and bookmark to the writer where the document
// has labels and bookmarks.
class SheetMarks : public PageMarks {
 public:
  SheetMarks(Console &console, PdfModule &pdf, bool labelled, size_t files)
      : console_(console), pdf_(pdf), labelled_(labelled), files_(files) {}
  void Mark(long page, const char *listing) override {
    console_.ShowProgress(file, files_, page);
    if (labelled_) pdf_.Mark(page, listing);
  }
  size_t file = 1;  // the one being listed

 private:
  Console &console_;
  PdfModule &pdf_;
  const bool labelled_;
  const size_t files_;
};

// One listing beside its input, or on standard output for "-": as a run
// of one file makes it.  False, told, when it fails.
bool ListOne(const Command &c, const Layout &layout, Console &console, Input &in, const std::string &name,
             size_t at, size_t files) {
  if (c.pages.CountsFromTheEnd() && !Count(c, layout, console, in)) return false;
  if (in.left_out) return true;
  PdfModule pdf;
  std::string why;
  if (c.pdf && !pdf.Open(c.pdf_options, layout, in.path, why)) return console.Fail("", why);
  InStream stream;
  struct stat st;
  Permissions permissions;
  if (!OpenToList(c, console, in, stream, st, Sifts(c), &permissions)) return in.left_out;
  ListingFile file(c.closed);
  OutStream out;
  if (!OpenTarget(c, console, name, c.output, st, permissions, file, pdf, out)) return false;
  if (!c.quiet) console.Banner(in.path, name, layout);
  SheetMarks marks(console, pdf, !c.pages.Everything(), files);
  marks.file = at;
  Document document(out, c.pages, in.pages, c.pdf ? &marks : nullptr);
  console.ShowProgress(at, files, 0);
  long lines = 0;
  bool complete = Compose(layout, console, document, in.path, stream, lines);
  return EndListing(c, console, name, document, complete, out, pdf, file, lines);
}

// What cannot be listed as asked is refused before anything is written:
// two inputs whose listings would be one file, a listing that would be an
// input, or the file that standard output or standard error writes to.
// True, told, when they would.
bool Collide(Console &console, const std::vector<Input> &inputs, const std::vector<std::string> &names) {
  std::map<std::pair<dev_t, ino_t>, size_t> input_at;
  std::map<std::string, size_t> listed_at;
  struct stat st, out, err;
  for (size_t i = 0; i < inputs.size(); i++)
    if (inputs[i].path != "-" && stat(inputs[i].path.c_str(), &st) == 0) input_at.emplace(Identity(st), i);
  bool out_file = fstat(1, &out) == 0 && S_ISREG(out.st_mode), err_file = fstat(2, &err) == 0 && S_ISREG(err.st_mode);
  for (size_t i = 0; i < inputs.size(); i++) {
    auto [other, fresh] = listed_at.emplace(names[i] == "-" ? "-" : Place(names[i]), i);
    if (!fresh)
      return !console.Fail(inputs[other->second].path + ", " + inputs[i].path,
                           "both would be listed to " + names[i] + " (--output=FILE lists them into one document)");
    if (names[i] == "-" || stat(names[i].c_str(), &st) != 0) continue;
    auto input = input_at.find(Identity(st));
    if (input != input_at.end() && input->second == i) return !console.Fail(names[i], "is the input file itself");
    if (input != input_at.end())
      return !console.Fail(inputs[i].path,
                           "its listing " + names[i] + " is " + inputs[input->second].path + ", an input");
    if (out_file && SameFile(st, out)) return !console.Fail(names[i], "is also standard output");
    if (err_file && SameFile(st, err)) return !console.Fail(names[i], "is also standard error");
  }
  return false;
}

}  // namespace

bool ListEach(const Command &c, const Layout &layout, Console &console) {
  std::vector<Input> inputs(c.paths.begin(), c.paths.end());
  std::vector<std::string> names;
  for (const Input &in : inputs) names.push_back(in.path == "-" ? "-" : ListingPathFor(in.path, c.pdf));
  if (inputs.size() > 1 && Collide(console, inputs, names)) return false;
  // console text never goes into a listing
  if (std::find(names.begin(), names.end(), "-") != names.end()) console.TextTo(stderr);
  bool listed = true;
  for (size_t i = 0; i < inputs.size(); i++)
    if (!ListOne(c, layout, console, inputs[i], names[i], i + 1, inputs.size())) listed = false;
  return listed;
}

namespace {

// Looks at a document's inputs before anything is written: what the
// document may be read by, no more than any of them lets read (inputs of
// different groups leave the group nothing); false, told, when the
// document would be one of them (standard output too, where it is a file).
bool Survey(Console &console, const std::string &name, const std::vector<Input> &inputs, Permissions &all) {
  if (std::count_if(inputs.begin(), inputs.end(), [](const Input &in) { return in.path == "-"; }) > 1)
    return console.Fail("-", "standard input named twice");
  struct stat target, st;
  bool exists = name == "-" ? fstat(1, &target) == 0 && S_ISREG(target.st_mode) : stat(name.c_str(), &target) == 0;
  bool first = true, one_group = true;
  for (const Input &in : inputs) {
    if (in.left_out) continue;
    bool there = (in.path == "-" ? fstat(0, &st) : stat(in.path.c_str(), &st)) == 0;
    // what goes to standard output stays written: an input that cannot be read is told first
    if (name == "-" && in.path != "-" && (!there || access(in.path.c_str(), R_OK) != 0))
      return console.CannotOpen(in.path);
    if (!there) continue;
    if (exists && SameFile(st, target))
      return console.Fail(name == "-" ? "standard output" : name, "is the input file itself");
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
bool NextInput(const Command &c, Console &console, std::vector<Input> &inputs, size_t &i, InStream &stream,
               struct stat &st, bool &failed) {
  bool sift = Sifts(c) && !c.contents && !c.pages.CountsFromTheEnd();  // else the count has sifted
  for (; i < inputs.size(); i++) {
    if (inputs[i].left_out) continue;
    if (OpenToList(c, console, inputs[i], stream, st, sift)) return true;
    if (!inputs[i].left_out) {
      failed = true;
      return false;
    }
  }
  return false;
}

// Lists every input from inputs[i], which is open in `stream`, into the
// document (Survey has refused one that is the document itself); false,
// told, when one cannot be read or changed since it was counted.  The
// banner names each as it comes; `lines`: the total.
bool ListAll(const Command &c, const Layout &layout, Console &console, std::vector<Input> &inputs, size_t i,
             InStream &stream, struct stat &st, Document &document, SheetMarks &marks, long &lines) {
  bool failed = false;
  bool counted = c.contents || c.pages.CountsFromTheEnd();
  do {
    Input &in = inputs[i];
    if (!c.quiet) console.BannerFrom(in.path);
    marks.file = i + 1;
    console.ShowProgress(i + 1, inputs.size(), document.pages());
    long before = document.pages(), listed;
    if (!Compose(layout, console, document, in.path, stream, listed)) return false;
    if (counted && (listed != in.lines || document.pages() - before != in.pages))
      return console.Fail(in.path, "changed while it was listed");
    lines += listed;
  } while (++i, NextInput(c, console, inputs, i, stream, st, failed));
  return !failed;
}

}  // namespace

bool ListDocument(const Command &c, const Layout &layout, Console &console) {
  std::vector<Input> inputs(c.paths.begin(), c.paths.end());
  for (Input &in : inputs)
    if ((c.contents || c.pages.CountsFromTheEnd()) && !Count(c, layout, console, in)) return false;
  long contents_pages = 0, pages = 0, lines = 0;
  std::string contents = c.contents ? Contents(layout, console, inputs, contents_pages) : "";
  for (const Input &in : inputs) pages += in.pages;
  const std::string name = DescriptorNamed(c.output) == 1 ? "-" : c.output;
  PdfModule pdf;
  std::string why, title = inputs.size() == 1 || name == "-" ? inputs[0].path : name;
  if (c.pdf && !pdf.Open(c.pdf_options, layout, title, why)) return console.Fail("", why);
  size_t i = 0;
  bool failed = false;
  InStream stream;
  struct stat st;
  if (!NextInput(c, console, inputs, i, stream, st, failed))
    return !failed && console.Fail("", "no file to list: each was left out");
  ListingFile file(c.closed);
  OutStream out;
  Permissions permissions;
  if (!Survey(console, name, inputs, permissions) ||
      !OpenTarget(c, console, name, true, st, permissions, file, pdf, out))
    return false;
  if (name == "-") console.TextTo(stderr);  // console text never goes into the document
  if (!c.quiet) console.BannerHead();
  SheetMarks marks(console, pdf, inputs.size() > 1 || c.contents || !c.pages.Everything(), inputs.size());
  Document document(out, c.pages, contents_pages + pages, c.pdf ? &marks : nullptr);
  if (c.contents) {
    InStream text;
    text.Attach(TextInput(contents));
    long rows;
    Compose(layout, console, document, "Contents", text, rows);
  }
  bool complete = ListAll(c, layout, console, inputs, i, stream, st, document, marks, lines);
  if (!c.quiet) console.BannerTail(name, layout);
  return EndListing(c, console, name, document, complete, out, pdf, file, lines);
}
