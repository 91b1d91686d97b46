#include "run/listing.h"

#include <cstring>

#include "listing/page.h"

bool Compose(const Layout &layout, Console &console, Document &document, const std::string &path, InStream &in,
             long &lines) {
  document.StartListing(path);
  lines = Composer(layout, document).PutListing(path, in);
  int err = in.err;
  in.Close();
  return err == 0 || console.Fail(path, std::strerror(err));
}

bool Count(const Command &c, const Layout &layout, Console &console, Input &in) {
  if (in.path == "-")
    return console.Fail("-", "standard input cannot be read twice, as --contents and r in --pages need");
  InStream stream;
  struct stat st;
  if (!OpenToList(c, console, in, stream, st, LeavesOutNonText(c))) return in.left_out;
  if (!S_ISREG(st.st_mode))
    return console.Fail(in.path, "not a regular file, that --contents and r in --pages can read twice");
  OutStream nowhere;
  nowhere.Attach(-1);
  Document document(nowhere);
  if (!Compose(layout, console, document, in.path, stream, in.lines)) return false;
  in.pages = document.pages();
  return true;
}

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
