#include "print/module.h"

#include <dlfcn.h>

#include "io/module.h"
#include "listing/chars.h"

namespace {

// A job's title as IPP takes it, UTF-8: a byte that begins no character
// of it becomes U+FFFD, as in the PDF's title.
std::string TitleOf(const std::string &path) {
  std::string title;
  for (size_t i = 0, len; i < path.size(); i += len) {
    int cols;
    len = CharAt(path.data() + i, path.size() - i, cols);
    bool stray = len == 1 && static_cast<unsigned char>(path[i]) >= 0x80;
    title.append(stray ? "\xEF\xBF\xBD" : path.substr(i, len));
  }
  return title;
}

}  // namespace

bool PrintModule::Open(const PrintOptions &o, std::string &why) {
#ifdef QLNCL_PRINT
  void *lib = LoadModule("qlncl-print.so", why);
#else
  void *lib = nullptr;
  why = "this qlncl was built without printing";
#endif
  if (!lib) return why = "--print: " + why, false;
  auto open = reinterpret_cast<PrintOpen>(dlsym(lib, "qlncl_print_open"));
  start_ = reinterpret_cast<PrintStart>(dlsym(lib, "qlncl_print_start"));
  finish_ = reinterpret_cast<PrintFinish>(dlsym(lib, "qlncl_print_finish"));
  close_ = reinterpret_cast<PrintClose>(dlsym(lib, "qlncl_print_close"));
  auto queue = reinterpret_cast<PrintQueue>(dlsym(lib, "qlncl_print_queue"));
  auto sides = reinterpret_cast<PrintSides>(dlsym(lib, "qlncl_print_sides"));
  if (!open || !queue || !sides || !start_ || !finish_ || !close_) return why = "--print: the print module is not this qlncl's", false;
  PrintRequest r{o.queue, o.copies, o.sides, o.options.data(), o.options.size()};
  char reason[1024];
  printer_ = open(&r, reason, sizeof reason);
  if (!printer_) return why = reason, false;
  queue_ = queue(printer_);
  const std::string kept = sides(printer_) ? sides(printer_) : "";
  sides_ = kept == "two-sided-long-edge" ? 1 : kept == "two-sided-short-edge" ? 2 : 0;
  return true;
}

int PrintModule::Start(const std::string &title, int copy, std::string &why) {
  char reason[1024];
  int fd = start_(printer_, TitleOf(title).c_str(), copy, reason, sizeof reason);
  if (fd < 0) why = reason;
  return fd;
}

int PrintModule::Finish(bool complete, std::string &job, std::string &why) {
  char name[512], reason[1024];
  int err = finish_(printer_, complete, name, sizeof name, reason, sizeof reason);
  job = name;
  if (err < 0) why = reason;
  return err;
}

PrintModule::~PrintModule() {
  if (printer_) close_(printer_);
}
