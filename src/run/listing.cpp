/*
 * Carries one listing from its input to its finished target, for runs that count first and runs
 * that do not. Count reads an input once to learn its lines and pages, Compose writes its records
 * into a document, and ListedAsCounted compares the two. OpenTarget must come before the records
 * are written to the stream, and EndListing after the last of them. The steps return false once a
 * failure has been told on the console, so a caller need not tell it again.
 */
#include "run/listing.h"

#include <cstring>
#include <unistd.h>

#include "listing/page.h"
#include "run/counter.h"
#include "run/opener.h"

namespace {

// A line the PDF writer has to tell, on the console at `console`.
void TellOnConsole(void *console, const char *what, const char *why) {
  static_cast<Console *>(console)->Fail(what, why);
}

}  // namespace

bool OpenPdf(const Command &c, Console &console, const PdfOptions &options, const Layout &layout,
             const std::string &title, PdfModule &pdf, const PrintModule *printer) {
  PdfOptions o = options;
  if (printer) o.sides = printer->Sides();  // the binding goes where the job's sheets turn
  // The console goes through as a plain pointer and comes back to TellOnConsole with each message;
  // a quiet run passes no function.
  Failed f = pdf.Open(o, layout, title, c.quiet ? nullptr : TellOnConsole, &console);
  return !f || console.Fail(*f);
}

bool Compose(const Layout &layout, Console &console, Document &document, const std::string &path, InStream &in,
             long &lines, Opener *closer) {
  document.StartListing(path);
  lines = Composer(layout, document).PutListing(path, in);
  // Copied before the input is closed or its descriptor released, so the result rests on the
  // reading alone.
  int err = in.err;
  if (closer)
    closer->Close(in.Release());
  else
    in.Close();
  return err == 0 || console.Fail(path, std::strerror(err));
}

void CountNow(const Command &c, const Layout &layout, const Input &in, CountOutcome &outcome, InStream &stream,
              OutStream &nowhere, bool permissions, int keep_below) {
  outcome = CountOutcome();
  struct stat st;
  outcome.admitted = Admit(c, in, stream, st, LeavesOutNonText(c), true, permissions);
  if (outcome.admitted.verdict != Admission::kListed) return;
  // The records are composed as for a real listing but go nowhere, so the count follows the same
  // layout.
  Document document(nowhere);
  outcome.counted.lines = Composer(layout, document).CountListing(stream, outcome.counted.pages);
  outcome.err = stream.err;
  int fd = stream.Release();
  outcome.look = FileLook(st);
  outcome.counted.version = FileVersion(st);
  // With `keep_below` 100, descriptor 99 is kept and 100 is closed; after a failed read it is
  // closed whatever its number.
  if (outcome.err == 0 && fd < keep_below)
    outcome.kept = Descriptor(fd);
  else
    close(fd);
}

bool Count(const Command &c, const Layout &layout, Console &console, Input &in, Counted &counted, InStream &stream,
           OutStream &nowhere, ListingFile *listing, int keep_below, Counter *ahead) {
  if (in.path == "-")
    return console.Fail("-", "standard input cannot be read twice, as --contents and r in --pages need");
  CountOutcome outcome;
  if (!ahead || !ahead->Take(in, outcome, stream, nowhere))
    CountNow(c, layout, in, outcome, stream, nowhere, listing != nullptr, keep_below);
  // An input left out is no failure: this returns true with `counted` untouched, so the caller has
  // to look at `in.left_out`.
  if (!Tell(c, console, in, outcome.admitted, listing)) return in.left_out;
  counted = outcome.counted;
  in.looked = true;
  in.look = outcome.look;
  in.kept = std::move(outcome.kept);
  return outcome.err == 0 || console.Fail(in.path, std::strerror(outcome.err));
}

bool ListedAsCounted(Console &console, const Input &in, const Counted &counted, long lines, long pages,
                     const OutStream &out) {
  // Counted as 120 lines on 3 pages and listed as 121 on 3, the input is told as changed.
  return (lines == counted.lines && pages == counted.pages) || out.err ||
         console.Fail(in.path, "changed while it was listed");
}

bool OpenTarget(const Command &c, Console &console, const std::string &name, bool typed, const FileLook &input,
                ListingFile &file, PdfModule &pdf, OutStream &out, PrintModule *printer, const std::string &title) {
  int fd = -1;
  out.Attach(-1);  // its blocks, before the target exists
  Failed f = name.empty() ? Failed() : name == "-" ? file.OpenStandardOutput(input, fd) : file.Open(name, typed, input, fd);
  if (f) return console.Fail(*f);
  if (printer) {
    int document;
    if (Failed started = printer->Start(title, fd, document)) {
      if (fd >= 0) close(fd);
      return console.Fail(*started);
    }
    // From here the records go to the descriptor the print job gave, not to the target's own.
    fd = document;
  }
  if (c.pdf)
    pdf.Attach(out, fd);
  else
    out.Attach(fd);
  return true;
}

std::string ShownTarget(const std::string &name, const PrintModule *printer) {
  return name.empty() && printer ? "printer " + printer->Queue() : name;
}

bool EndListing(const Command &c, Console &console, const std::string &name, Document &document, bool complete,
                OutStream &out, PdfModule &pdf, ListingFile &file, long lines, PrintModule *printer) {
  document.End();
  const std::string target = name == "-" ? "standard output" : name;
  if (complete && !document.kept())
    complete = console.Fail("--pages", "keeps no page of " + (target.empty() ? "the print job" : target));
  Failed unwritten = out.Close() ? Failed() : Failure{target, std::strerror(out.err)};
  // The PDF is finished even when the stream failed to close, and its failure then replaces the
  // stream's, so one reason is told.
  if (Failed f = c.pdf ? pdf.Finish(document.pages(), target) : Failed()) unwritten = f;
  if (unwritten) console.Fail(*unwritten);
  bool written = !unwritten;
  std::string job;
  // Called after a failure too, with false, so that the job is ended without being queued.
  if (Failed f = printer ? printer->Finish(written && complete, target, job) : Failed()) return console.Fail(*f);
  if (!written || !complete) return false;
  if (!c.quiet) console.Report(lines);
  if (!c.quiet && printer) console.Printed(job);
  // Comes before the commit: if the console cannot take the report, the target is not put in
  // place.
  if (!console.Flushed()) return false;
  if (Failed f = file.Commit()) return console.Fail(*f);
  return true;
}
