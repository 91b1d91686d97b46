// The module's entry points (pdf/abi.h): no exception crosses them, each
// becomes the failure it is (out of memory) told the C way.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "pdf/abi.h"
#include "pdf/writer.h"

namespace {

int Failure() {
  try {
    throw;
  } catch (const std::bad_alloc &) {
    return ENOMEM;
  } catch (...) {
    return EIO;
  }
}

}  // namespace

void *qlncl_pdf_open(const PdfRequest *request, char *why, size_t size) {
  Writer *w = nullptr;
  std::string reason;
  try {
    w = new Writer;
    if (w->Open(*request, reason)) return w;
    std::snprintf(why, size, "%s", reason.c_str());
  } catch (...) {
    std::snprintf(why, size, "--pdf: %s", std::strerror(Failure()));  // with nothing more to allocate
  }
  delete w;
  return nullptr;
}

int qlncl_pdf_fill(const PdfRequest *request, long *columns, long *lines, char *why, size_t size) {
  std::string reason;
  bool filled = false;
  try {
    Writer w;
    filled = w.Fill(*request, *columns, *lines, reason);
  } catch (...) {
    reason = std::string("--pdf: ") + std::strerror(Failure());
  }
  if (!filled) std::snprintf(why, size, "%s", reason.c_str());
  return filled;
}

void qlncl_pdf_start(void *w, int fd) {
  try {
    static_cast<Writer *>(w)->Start(fd);
  } catch (...) {
    static_cast<Writer *>(w)->Fail(Failure());
  }
}

int qlncl_pdf_write(void *w, const char *bytes, size_t n) {
  try {
    return static_cast<Writer *>(w)->Write(bytes, n);
  } catch (...) {
    return static_cast<Writer *>(w)->Fail(Failure());
  }
}

void qlncl_pdf_contents(void *w, const long *pages, size_t n) {
  try {
    static_cast<Writer *>(w)->Contents(pages, n);
  } catch (...) {
    static_cast<Writer *>(w)->Fail(Failure());
  }
}

void qlncl_pdf_mark(void *w, long page, const char *bookmark) {
  try {
    static_cast<Writer *>(w)->Mark(page, bookmark);
  } catch (...) {
    static_cast<Writer *>(w)->Fail(Failure());
  }
}

int qlncl_pdf_finish(void *w, long pages, char *why, size_t size) {
  std::string reason;
  int err;
  try {
    err = static_cast<Writer *>(w)->Finish(pages, reason);
  } catch (...) {
    err = static_cast<Writer *>(w)->Fail(Failure());
  }
  std::snprintf(why, size, "%s", reason.c_str());
  delete static_cast<Writer *>(w);
  return err;
}
