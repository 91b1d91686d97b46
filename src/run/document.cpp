// A run of every file into one document.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>
#include <vector>

#include "listing/contents.h"
#include "run/counter.h"
#include "run/inputs.h"
#include "run/listing.h"
#include "run/opener.h"
#include "run/run.h"

namespace {

// The contents listing's rows, and so its own pages, fixed together:
// where each file starts depends on how many pages the contents take
// (`starts`, the rows' first pages).  `counts`: the inputs' counts.
// The pages grow with the widths of the start numbers, never shrink, so
// the rounds begin at as many as the rows' lines take at least (a page
// holds pg_length - 4 of them, and each row and the headings take one):
// the fewest the contents can take, where a round from one page would
// come to the same pages, mostly in one round fewer.
std::string Contents(const Layout &layout, Console &console, const std::vector<Input> &inputs,
                     const std::vector<Counted> &counts, long &pages, std::vector<long> &starts) {
  std::string text;
  long full = std::max(1L, long(layout.pg_length) - 4);
  long rows_lines = 1 + std::count_if(inputs.begin(), inputs.end(), [](const Input &in) { return !in.left_out; });
  pages = (rows_lines + full - 1) / full;
  for (int round = 0; round < 8; round++) {
    std::vector<ContentsRow> rows;
    starts.clear();
    long start = pages + 1;
    for (size_t i = 0; i < inputs.size(); i++) {
      if (inputs[i].left_out) continue;
      rows.push_back({inputs[i].path, counts[i].lines, counts[i].pages, start});
      starts.push_back(start);
      start += counts[i].pages;
    }
    text = ContentsText(rows, layout.wrap_width);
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

// The descriptors below which the count keeps a document's inputs open
// for their listing, so that each is opened and looked at once: the
// limit on open files less a reserve for what the run opens after the
// count (the files opened ahead of their listing, the document, a PDF
// writer's fonts, a print job's connection),
// the soft limit raised toward the hard one as far as `inputs` need.
// Below FD_SETSIZE when printing: the print system's libraries wait on
// descriptors with select(), which takes no higher one.
int KeepBelow(const Command &c, size_t inputs) {
  constexpr rlim_t kReserve = 128;
  struct rlimit r;
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 0;
  rlim_t most = c.print ? std::min<rlim_t>(r.rlim_max, FD_SETSIZE) : r.rlim_max;
  rlim_t wanted = std::min<rlim_t>(most, rlim_t(inputs) + 3 + kReserve);
  if (wanted > r.rlim_cur) {
    struct rlimit raised = {wanted, r.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) r.rlim_cur = wanted;
  }
  rlim_t below = std::min(r.rlim_cur, most);
  return below > kReserve ? int(std::min<rlim_t>(below - kReserve, INT_MAX)) : 0;
}

// The name a directory has itself, as its real path ends ("/" for the
// root); `path` as it is where that cannot be found.
std::string OwnName(const std::string &path) {
  char *real = realpath(path.c_str(), nullptr);
  std::string r = real ? real : path;
  free(real);
  return r == "/" ? r : r.substr(r.rfind('/') + 1);
}

// The directory that holds every input, as their paths name it, without
// its last slash ("/" for the root); where they name none, or name it as
// "." or "..", the directory's own name.
std::string CommonDirectory(const std::vector<Input> &inputs) {
  std::string common = inputs[0].path.substr(0, inputs[0].path.rfind('/') + 1);
  for (const Input &in : inputs) {
    size_t n = 0;
    while (n < common.size() && n < in.path.size() && common[n] == in.path[n]) n++;
    common.resize(n);
    common.resize(common.rfind('/') + 1);  // back to a whole directory
  }
  if (common.size() > 1 && common.back() == '/') common.pop_back();
  if (common.empty()) return OwnName(".");
  std::string last = common.substr(common.rfind('/') + 1);
  return last == "." || last == ".." ? OwnName(common) : common;
}

// The next input to list into the document, opened; false at the end or
// when one cannot be read (told, `failed` set).  `counts`: as ListAll takes them.
bool NextInput(const Command &c, Console &console, std::vector<Input> &inputs, const std::vector<Counted> &counts,
               size_t &i, InStream &stream, struct stat &st, ListingFile *listing, Opener &ahead, bool &failed) {
  bool sift = LeavesOutNonText(c) && !c.contents && !c.pages.CountsFromTheEnd();  // else the count has sifted
  for (; i < inputs.size(); i++) {
    if (inputs[i].left_out) continue;
    const Counted *counted = counts.empty() ? nullptr : &counts[i];
    if (OpenToList(c, console, inputs[i], stream, st, sift, false, listing, &ahead, counted)) return true;
    if (!inputs[i].left_out) {
      failed = true;
      return false;
    }
  }
  return false;
}

// Lists every input from inputs[i], which is open in `stream`, into the
// document (CheckDocumentInputs has refused one that is the document itself); false,
// told, when one cannot be read or changed since it was counted.  The
// banner names each as it comes; `lines`: the total.  `counts`: the
// inputs' counts, where they were counted.
bool ListAll(const Command &c, const Layout &layout, Console &console, std::vector<Input> &inputs,
             const std::vector<Counted> &counts, size_t i, InStream &stream, struct stat &st, ListingFile *listing,
             Opener &ahead, Document &document, SheetMarks &marks, long &lines) {
  bool failed = false;
  bool counted = !counts.empty();
  do {
    Input &in = inputs[i];
    if (!c.quiet) console.BannerFrom(in.path);
    marks.file = i + 1;
    console.ShowProgress(i + 1, inputs.size(), document.pages());
    long before = document.pages(), listed;
    if (!Compose(layout, console, document, in.path, stream, listed, &ahead)) return false;
    if (counted && !ListedAsCounted(console, in, counts[i], listed, document.pages() - before, document.out()))
      return false;
    lines += listed;
  } while (++i, NextInput(c, console, inputs, counts, i, stream, st, listing, ahead, failed));
  return !failed;
}

}  // namespace

bool ListDocument(const Command &c, const Layout &layout, Console &console, std::vector<Input> inputs) {
  ListingFile file(c.closed_at_start);
  const std::string name = DescriptorNamed(c.output) == 1 ? "-" : c.output;
  // what the document may be read by matters where it is a file made for it
  ListingFile *bits = name == "-" || DescriptorNamed(name) >= 0 ? nullptr : &file;
  bool counts_first = c.contents || c.pages.CountsFromTheEnd();
  int keep_below = counts_first ? KeepBelow(c, inputs.size()) : 0;
  // the files are counted ahead while the run looks at the next ones
  std::optional<Counter> counting;
  if (counts_first) counting.emplace(c, layout, inputs, bits != nullptr, keep_below);
  Counter *counter = counting ? &*counting : nullptr;
  if (!AllReadable(console, inputs, counter)) return false;  // each told before anything of a file is
  if (ConsoleOnAnInput(console, inputs)) return false;
  std::vector<Counted> counts;  // none unless counted
  if (counts_first) {
    InStream stream;
    OutStream nowhere;
    nowhere.Attach(-1);
    counts.resize(inputs.size());
    for (size_t i = 0; i < inputs.size(); i++)
      if (!Count(c, layout, console, inputs[i], counts[i], stream, nowhere, bits, keep_below, counter)) return false;
    counting.reset();
  }
  long contents_pages = 0, pages = 0, lines = 0;
  std::vector<long> starts;
  std::string contents = c.contents ? Contents(layout, console, inputs, counts, contents_pages, starts) : "";
  for (const Counted &counted : counts) pages += counted.pages;
  PrintModule printing;
  PrintModule *printer = c.print ? &printing : nullptr;
  PdfModule pdf;
  std::string title = c.pdf_options.title ? c.pdf_options.title
                           : inputs.size() == 1 ? inputs[0].path
                                                : CommonDirectory(inputs);
  if (Failed f = printer ? printer->Open(c.print_options) : Failed()) return console.Fail(*f);
  PdfOptions options = c.pdf_options;
  options.contents = c.contents;
  if (c.pdf && !OpenPdf(c, console, options, layout, title, pdf, printer)) return false;
  if (c.pdf && c.contents) pdf.Contents(starts);
  size_t i = 0;
  bool failed = false;
  InStream stream;
  struct stat st;
  Opener ahead(c, inputs, bits != nullptr);
  if (!NextInput(c, console, inputs, counts, i, stream, st, bits, ahead, failed))
    return !failed && console.Fail("", "no file to list: each was left out");
  OutStream out;
  if (!CheckDocumentInputs(console, name, inputs) ||
      !OpenTarget(c, console, name, true, FileLook(st), file, pdf, out, printer, title))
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
  bool complete = ListAll(c, layout, console, inputs, counts, i, stream, st, bits, ahead, document, marks, lines);
  if (!c.quiet) console.BannerTail(name, layout);
  return EndListing(c, console, name, document, complete, out, pdf, file, lines, printer);
}
