#include "pdf/module.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>
#include <vector>

#include "listing/composed.h"

namespace {

// The module: beside the program (a build tree), where it is installed
// relative to the program, or at the installed place fixed at build
// time.  Every path is absolute: without the program's own path (no
// /proc) only the installed place is tried.
void *OpenLibrary(std::string &why) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = n > 0 && exe[0] == '/' ? std::string(exe, size_t(n)) : std::string();
  dir = dir.substr(0, dir.rfind('/') + 1);
  std::vector<std::string> places;
  if (!dir.empty()) places = {dir + "qlncl-pdf.so", dir + QLNCL_PDF_DIR "/qlncl-pdf.so"};
  if (QLNCL_PDF_INSTALLED[0] == '/') places.push_back(QLNCL_PDF_INSTALLED "/qlncl-pdf.so");
  for (const std::string &place : places) {
    if (void *lib = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL)) return lib;
    why = dlerror();
  }
  if (dir.empty()) why = "the program's own path is unknown (no /proc/self/exe); " + why;
  return nullptr;
}

}  // namespace

bool PdfModule::Load(std::string &why) {
  why = "this qlncl was built without PDF support";
  void *lib = QLNCL_PDF_DIR[0] ? OpenLibrary(why) : nullptr;
  if (!lib) return why = "--pdf: " + why, false;
  open_ = reinterpret_cast<PdfOpen>(dlsym(lib, "qlncl_pdf_open"));
  start_ = reinterpret_cast<PdfStart>(dlsym(lib, "qlncl_pdf_start"));
  write_ = reinterpret_cast<PdfWrite>(dlsym(lib, "qlncl_pdf_write"));
  mark_ = reinterpret_cast<PdfMark>(dlsym(lib, "qlncl_pdf_mark"));
  finish_ = reinterpret_cast<PdfFinish>(dlsym(lib, "qlncl_pdf_finish"));
  fill_ = reinterpret_cast<PdfFill>(dlsym(lib, "qlncl_pdf_fill"));
  if (!open_ || !start_ || !write_ || !mark_ || !finish_ || !fill_)
    return why = "--pdf: the PDF module is not this qlncl's", false;
  return true;
}

namespace {

PdfRequest RequestFor(const PdfOptions &o, const Layout &layout, const char *title) {
  PageSize page = NominalPage(layout);
  return {o.paper,           o.landscape,       o.font, page.columns, page.lines, title,
          layout.print_time, layout.leftmargin, o.up,   o.highlight,  o.language, o.theme, o.file_sheet};
}

}  // namespace

bool PdfModule::Open(const PdfOptions &o, const Layout &layout, const std::string &title, std::string &why) {
  if (!Load(why)) return false;
  PdfRequest r = RequestFor(o, layout, title.c_str());
  char reason[512];
  writer_ = open_(&r, reason, sizeof reason);
  if (!writer_) why = reason;
  return writer_ != nullptr;
}

bool PdfModule::FillSheet(const PdfOptions &o, Settings &settings, std::string &why) {
  if (!Load(why)) return false;
  PdfRequest r = RequestFor(o, Layout(settings), "");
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

bool PdfModule::Finish(std::string &why) {
  char reason[256];
  int err = finish_(writer_, reason, sizeof reason);
  writer_ = nullptr;
  if (err) why = err < 0 ? reason : std::strerror(err);
  return err == 0;
}
