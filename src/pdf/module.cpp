#include "pdf/module.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <dlfcn.h>

#include "io/module.h"
#include "listing/composed.h"

bool PdfModule::Load(std::string &why) {
#ifdef QLNCL_PDF
  void *lib = LoadModule("qlncl-pdf.so", why);
#else
  void *lib = nullptr;
  why = "this qlncl was built without PDF support";
#endif
  if (!lib) return why = "--pdf: " + why, false;
  open_ = reinterpret_cast<PdfOpen>(dlsym(lib, "qlncl_pdf_open"));
  start_ = reinterpret_cast<PdfStart>(dlsym(lib, "qlncl_pdf_start"));
  write_ = reinterpret_cast<PdfWrite>(dlsym(lib, "qlncl_pdf_write"));
  mark_ = reinterpret_cast<PdfMark>(dlsym(lib, "qlncl_pdf_mark"));
  finish_ = reinterpret_cast<PdfFinish>(dlsym(lib, "qlncl_pdf_finish"));
  fill_ = reinterpret_cast<PdfFill>(dlsym(lib, "qlncl_pdf_fill"));
  contents_ = reinterpret_cast<PdfContents>(dlsym(lib, "qlncl_pdf_contents"));
  if (!open_ || !start_ || !write_ || !mark_ || !finish_ || !fill_ || !contents_)
    return why = "--pdf: the PDF module is not this qlncl's", false;
  return true;
}

namespace {

PdfRequest RequestFor(const PdfOptions &o, const Layout &layout, const char *title, PdfTell tell, void *tell_to) {
  PageSize page = NominalPage(layout);
  return {o.paper,           o.landscape,       o.font, page.columns, page.lines, title,
          layout.print_time, layout.leftmargin, o.up,   o.highlight,  o.language, o.theme, o.file_sheet,
          o.contents,        tell,              tell_to,
          o.binding,         o.sides};
}

}  // namespace

bool PdfModule::Open(const PdfOptions &o, const Layout &layout, const std::string &title, PdfTell tell,
                     void *tell_to, std::string &why) {
  if (!Load(why)) return false;
  PdfRequest r = RequestFor(o, layout, title.c_str(), tell, tell_to);
  highlight_ = o.highlight;
  char reason[512];
  writer_ = open_(&r, reason, sizeof reason);
  if (!writer_) why = reason;
  return writer_ != nullptr;
}

bool PdfModule::FillSheet(const PdfOptions &o, Settings &settings, std::string &why) {
  if (!Load(why)) return false;
  PdfRequest r = RequestFor(o, Layout(settings), "", nullptr, nullptr);
  long columns, lines;
  char reason[512];
  if (!fill_(&r, &columns, &lines, reason, sizeof reason)) return why = reason, false;
  settings.ln_length = int(std::clamp(columns, 8L, long(INT_MAX)));
  settings.pg_length = int(std::clamp(lines, 4L, long(INT_MAX)));
  return true;
}

void PdfModule::Attach(OutStream &out, int fd) {
  start_(writer_, fd);
  out.Attach(write_, writer_);
}

bool PdfModule::Finish(long pages, std::string &why) {
  char reason[256];
  int err = finish_(writer_, pages, reason, sizeof reason);
  writer_ = nullptr;
  if (err) why = err < 0 ? reason : std::strerror(err);
  return err == 0;
}
