#include "pdf/module.h"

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
void *Load(std::string &why) {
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

bool PdfModule::Open(const PdfOptions &o, const Layout &layout, const std::string &title, std::string &why) {
  why = "this qlncl was built without PDF support";
  void *lib = QLNCL_PDF_DIR[0] ? Load(why) : nullptr;
  if (!lib) return why = "--pdf: " + why, false;
  open_ = reinterpret_cast<PdfOpen>(dlsym(lib, "qlncl_pdf_open"));
  start_ = reinterpret_cast<PdfStart>(dlsym(lib, "qlncl_pdf_start"));
  write_ = reinterpret_cast<PdfWrite>(dlsym(lib, "qlncl_pdf_write"));
  mark_ = reinterpret_cast<PdfMark>(dlsym(lib, "qlncl_pdf_mark"));
  finish_ = reinterpret_cast<PdfFinish>(dlsym(lib, "qlncl_pdf_finish"));
  if (!open_ || !start_ || !write_ || !mark_ || !finish_) return why = "--pdf: the PDF module is not this qlncl's", false;
  PageSize page = NominalPage(layout);
  PdfRequest r{o.paper,      o.landscape,  o.font,           page.columns, page.lines, title.c_str(),
               layout.print_time, layout.leftmargin, o.up, o.highlight, o.language, o.theme};
  char reason[512];
  writer_ = open_(&r, reason, sizeof reason);
  if (!writer_) why = reason;
  return writer_ != nullptr;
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
