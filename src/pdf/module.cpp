/*
 * Drives the PDF writer, a shared object, through function pointers, and turns its results and
 * reason buffers into Failed values. Open loads it and makes the writer, Attach gives that writer
 * its descriptor and the stream's output, and Finish ends it. FillSheet needs the loaded functions
 * but no writer.
 */
#include "pdf/module.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "io/module.h"
#include "listing/composed.h"

Failed PdfModule::Load() {
  void *lib = nullptr;
#ifdef QLNCL_PDF
  if (Failed f = LoadModule("qlncl-pdf.so", lib)) return Failure{"--pdf", f->why};
#else
  return Failure{"--pdf", "this qlncl was built without PDF support"};
#endif
  // One missing entry refuses the module, so after a successful Load the other methods call these
  // pointers untested.
  if (!FindEntry(lib, "qlncl_pdf_open", open_) || !FindEntry(lib, "qlncl_pdf_start", start_) ||
      !FindEntry(lib, "qlncl_pdf_write", write_) || !FindEntry(lib, "qlncl_pdf_mark", mark_) ||
      !FindEntry(lib, "qlncl_pdf_finish", finish_) || !FindEntry(lib, "qlncl_pdf_fill", fill_) ||
      !FindEntry(lib, "qlncl_pdf_contents", contents_))
    return Failure{"--pdf", "the PDF module is not this qlncl's"};
  return {};
}

namespace {

PdfRequest RequestFor(const PdfOptions &o, const Layout &layout, const char *title, PdfTell tell, void *tell_to) {
  PageSize page = NominalPage(layout);
  // Values go to PdfRequest by position, so their order must follow its declaration.
  return {o.paper,           o.landscape,       o.font, page.columns, page.lines, title,
          layout.print_time, layout.leftmargin, o.up,   o.highlight,  o.language, o.theme, o.file_sheet,
          o.contents,        tell,              tell_to,
          o.binding,         o.sides};
}

}  // namespace

Failed PdfModule::Open(const PdfOptions &o, const Layout &layout, const std::string &title, PdfTell tell,
                       void *tell_to) {
  if (Failed f = Load()) return f;
  PdfRequest r = RequestFor(o, layout, title.c_str(), tell, tell_to);
  highlight_ = o.highlight;
  char reason[512];
  writer_ = open_(&r, reason, sizeof reason);
  return writer_ ? Failed() : Failure{"", reason};
}

Failed PdfModule::FillSheet(const PdfOptions &o, Settings &settings) {
  if (Failed f = Load()) return f;
  PdfRequest r = RequestFor(o, Layout(settings), "", nullptr, nullptr);
  long columns, lines;
  char reason[512];
  if (!fill_(&r, &columns, &lines, reason, sizeof reason)) return Failure{"", reason};
  // The bounds also keep the conversion from long within an int: 3 columns become 8.
  settings.ln_length = int(std::clamp(columns, 8L, long(INT_MAX)));
  settings.pg_length = int(std::clamp(lines, 4L, long(INT_MAX)));
  return {};
}

void PdfModule::Attach(OutStream &out, int fd) {
  // The writer has its descriptor before the stream can pass it any output.
  start_(writer_, fd);
  out.Attach(write_, writer_);
}

Failed PdfModule::Finish(long pages, const std::string &target) {
  char reason[256];
  int err = finish_(writer_, pages, reason, sizeof reason);
  writer_ = nullptr;
  // A negative result leaves its text in `reason`; a positive one is an errno value.
  if (err) return Failure{target, err < 0 ? reason : std::strerror(err)};
  return {};
}
