/*
 * Loads the print library at run time and puts its C entry points behind PrintModule, turning
 * their return codes and reason buffers into Failed values. Open must succeed first, as it sets
 * the function pointers and the printer handle that Start and Finish use.
 */
#include "print/module.h"

#include <cstring>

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
    // A one-byte UTF-8 character is below 0x80, so a single byte from 0x80 up is stray: "a\xFF"
    // becomes "a" and U+FFFD.
    bool stray = len == 1 && static_cast<unsigned char>(path[i]) >= 0x80;
    title.append(stray ? "\xEF\xBF\xBD" : path.substr(i, len));
  }
  return title;
}

}  // namespace

Failed PrintModule::Open(const PrintOptions &o) {
  void *lib = nullptr;
#ifdef QLNCL_PRINT
  if (Failed f = LoadModule("qlncl-print.so", lib)) return Failure{"--print", f->why};
#else
  return Failure{"--print", "this qlncl was built without printing"};
#endif
  PrintOpen open;
  PrintQueue queue;
  PrintSides sides;
  if (!FindEntry(lib, "qlncl_print_open", open) || !FindEntry(lib, "qlncl_print_start", start_) ||
      !FindEntry(lib, "qlncl_print_finish", finish_) || !FindEntry(lib, "qlncl_print_close", close_) ||
      !FindEntry(lib, "qlncl_print_queue", queue) || !FindEntry(lib, "qlncl_print_sides", sides))
    return Failure{"--print", "the print module is not this qlncl's"};
  PrintRequest r{o.queue, o.copies, o.sides, o.options.data(), o.options.size()};
  char reason[1024];
  printer_ = open(&r, reason, sizeof reason);
  // The reason arrives as a whole message, so the subject stays empty.
  if (!printer_) return Failure{"", reason};
  queue_ = queue(printer_);
  const std::string kept = sides(printer_) ? sides(printer_) : "";
  // No setting, "one-sided" or an unknown keyword gives 0.
  sides_ = kept == "two-sided-long-edge" ? 1 : kept == "two-sided-short-edge" ? 2 : 0;
  return {};
}

Failed PrintModule::Start(const std::string &title, int copy, int &document) {
  char reason[1024];
  document = start_(printer_, TitleOf(title).c_str(), copy, reason, sizeof reason);
  return document < 0 ? Failure{"", reason} : Failed();
}

Failed PrintModule::Finish(bool complete, const std::string &copy_name, std::string &job) {
  char name[512], reason[1024];
  int err = finish_(printer_, complete, name, sizeof name, reason, sizeof reason);
  job = name;
  // A positive result is the errno of the copy's failed write; the reason is then empty, so the
  // message is made here.
  if (err > 0) return Failure{copy_name, std::strerror(err)};
  return err < 0 ? Failure{"", reason} : Failed();
}

PrintModule::~PrintModule() {
  // A printer exists only once all entries were found, so close_ is set here.
  if (printer_) close_(printer_);
}
