// A run of each file listed beside itself.

#include <algorithm>
#include <climits>
#include <vector>

#include "run/inputs.h"
#include "run/listing.h"
#include "run/run.h"

namespace {

// One listing beside its input, or on standard output for "-": as a run
// of one file makes it.  False, told, when it fails.
bool ListOne(const Command &c, const Layout &layout, Console &console, Input &in, const std::string &name,
             size_t at, size_t files, PrintModule *printer) {
  InStream stream;
  ListingFile file(c.closed_at_start);
  ListingFile *bits = name.empty() || name == "-" ? nullptr : &file;  // what it may be read by matters for a file
  bool counts = c.pages.CountsFromTheEnd();
  Counted counted;
  if (counts) {
    OutStream nowhere;
    nowhere.Attach(-1);
    if (!Count(c, layout, console, in, counted, stream, nowhere, bits, INT_MAX)) return false;  // kept open to be listed
  }
  if (in.left_out) return true;
  PdfModule pdf;
  const std::string title = c.pdf_options.title ? c.pdf_options.title : in.path;
  if (c.pdf && !OpenPdf(c, console, c.pdf_options, layout, title, pdf, printer)) return false;
  struct stat st;
  if (!OpenToList(c, console, in, stream, st, LeavesOutNonText(c), false, bits, nullptr, counts ? &counted : nullptr))
    return in.left_out;
  OutStream out;
  if (!OpenTarget(c, console, name, c.output, FileLook(st), file, pdf, out, printer, title)) return false;
  if (!c.quiet) console.Banner(in.path, ShownTarget(name, printer), layout);
  SheetMarks marks(console, pdf, !c.pages.Everything(), files);
  marks.file = at;
  Document document(out, c.pages, counted.pages, c.pdf ? &marks : nullptr);
  console.ShowProgress(at, files, 0);
  long lines = 0;
  bool complete = Compose(layout, console, document, in.path, stream, lines) &&
                  (!counts || ListedAsCounted(console, in, counted, lines, document.pages(), out));
  return EndListing(c, console, name, document, complete, out, pdf, file, lines, printer);
}

}  // namespace

bool ListEach(const Command &c, const Layout &layout, Console &console, std::vector<Input> inputs) {
  // printed, listings have no names to collide; but standard input reads once
  if (c.print && StandardInputTwice(inputs))
    return console.Fail("-", "standard input named twice");
  PrintModule printing;
  PrintModule *printer = c.print ? &printing : nullptr;
  if (Failed f = printer ? printer->Open(c.print_options) : Failed()) return console.Fail(*f);
  std::vector<std::string> names;  // none for a print job alone
  for (const Input &in : inputs) names.push_back(printer ? "" : in.path == "-" ? "-" : ListingPathFor(in.path, c.pdf));
  if (ConsoleOnAnInput(console, inputs) || (inputs.size() > 1 && !printer && ListingsCollide(console, inputs, names)))
    return false;
  // console text never goes into a listing
  if (std::find(names.begin(), names.end(), "-") != names.end()) console.TextTo(stderr);
  bool listed = true;
  for (size_t i = 0; i < inputs.size(); i++) {
    if (!ListOne(c, layout, console, inputs[i], names[i], i + 1, inputs.size(), printer)) listed = false;
    inputs[i].kept = Descriptor();  // closed, where a failure left it open
  }
  return listed;
}
