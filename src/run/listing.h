// The steps of one listing that a run of each file and a document share:
// its records composed, its target opened, its end.
#ifndef QLNCL_RUN_LISTING_H
#define QLNCL_RUN_LISTING_H

#include <string>
#include <sys/stat.h>

#include "cli/console.h"
#include "cli/options.h"
#include "io/listing_file.h"
#include "io/stream.h"
#include "listing/document.h"
#include "listing/layout.h"
#include "pdf/module.h"
#include "print/module.h"
#include "run/inputs.h"

// Composes the listing of `in` into `document`; false, told, when the
// input cannot be read to its end.
// The input is closed by `closer` where one is given.
class Opener;
bool Compose(const Layout &layout, Console &console, Document &document, const std::string &path, InStream &in,
             long &lines, Opener *closer = nullptr);

// What a count of an input found, before anything of it is told.
struct CountOutcome {
  Admission admitted;
  int err = 0;  // of a failed read
  Counted counted;
  FileLook look;    // as it was opened
  Descriptor kept;  // open for its listing
};

class Counter;

// Counts the lines and pages of an input's listing, for a contents
// listing or a selection that counts from the end, what the listing
// may be read by narrowed by the input's; false, told, when it cannot be
// read, or is not a regular file.  `stream` and `nowhere` (a stream
// attached to no descriptor, for the records that are written to be
// counted) are kept from one input to the next, so that their blocks
// are allocated once.  Its lines and pages, and what changes with it,
// go to `counted`.  A null `listing`: its bits do not matter.  The
// input is kept open for its listing (in.kept) where its descriptor is
// below `keep_below`, else closed.  `ahead`, where not null, may have
// counted it already (run/counter.h).
bool Count(const Command &c, const Layout &layout, Console &console, Input &in, Counted &counted, InStream &stream,
           OutStream &nowhere, ListingFile *listing, int keep_below, Counter *ahead = nullptr);
// Count's first step, which tells nothing: `in` (a named one) opened,
// looked at and counted into `outcome`, what it lets the listing be
// read by found where `permissions`.
void CountNow(const Command &c, const Layout &layout, const Input &in, CountOutcome &outcome, InStream &stream,
              OutStream &nowhere, bool permissions, int keep_below);

// Whether the input `in` was listed as it was counted (`counted`), into
// `lines` and `pages`; false, told, when it changed.  A listing whose writing failed
// is told by its end, not as a changed input.
bool ListedAsCounted(Console &console, const Input &in, const Counted &counted, long lines, long pages,
                     const OutStream &out);

// The PDF writer for a document titled `title`, what its highlighting has
// to tell told on the console unless quiet, its sheets bound as the print
// job's are printed when there is one; false, told, when it cannot be
// had.
bool OpenPdf(const Command &c, Console &console, const PdfOptions &options, const Layout &layout,
             const std::string &title, PdfModule &pdf, const PrintModule *printer = nullptr);

// Where a listing goes: its target opened (none when `name` is empty) and
// the stream attached, drawn for --pdf, and sent to `printer` as a job
// of that title when there is one; false, told, when it cannot be.  The
// stream's blocks are taken before the target is made.
bool OpenTarget(const Command &c, Console &console, const std::string &name, bool typed, const FileLook &input,
                ListingFile &file, PdfModule &pdf, OutStream &out,
                PrintModule *printer = nullptr, const std::string &title = "");

// Where the banner says a listing goes: its file, else the printer.
std::string ShownTarget(const std::string &name, const PrintModule *printer);

// Ends a listing whose records are all composed (`complete`, else one
// failed and was told): the last page, the stream closed, and the PDF
// document; the report, then the complete listing put in place once the
// console has taken it.  The print job is queued only when all that went
// well, else nothing of it is.  A run that fails leaves the path as it
// was.  False, told, when anything failed.
bool EndListing(const Command &c, Console &console, const std::string &name, Document &document, bool complete,
                OutStream &out, PdfModule &pdf, ListingFile &file, long lines, PrintModule *printer = nullptr);

// Told of each page of a PDF document: shows how far the run is, and
// hands the page's number and bookmark to the writer where the document
// has labels and bookmarks.
class SheetMarks : public PageMarks {
 public:
  SheetMarks(Console &console, PdfModule &pdf, bool labelled, size_t files)
      : console_(console), pdf_(pdf), labelled_(labelled), files_(files) {}
  void Mark(long page, const char *listing) override {
    console_.ShowProgress(file, files_, page < 0 ? -page : page);
    if (labelled_ || page < 0) pdf_.Mark(page, listing);
  }
  bool WantsDroppedPages() const override { return pdf_.WantsDroppedPages(); }
  size_t file = 1;  // the one being listed

 private:
  Console &console_;
  PdfModule &pdf_;
  const bool labelled_;
  const size_t files_;
};

#endif
