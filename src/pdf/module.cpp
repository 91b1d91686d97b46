#include "pdf/module.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include "listing/composed.h"

namespace {

// The module: beside the program (a build tree), or where it is installed
// relative to it.
void *Load(std::string &why) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string();
  dir = dir.substr(0, dir.rfind('/') + 1);
  for (const char *at : {"", QLNCL_PDF_DIR "/"}) {
    if (void *lib = dlopen((dir + at + "qlncl-pdf.so").c_str(), RTLD_NOW | RTLD_LOCAL)) return lib;
    why = dlerror();
  }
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
