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

// The errno that stands for the exception being handled.
int CaughtErrno() {
  // Call this only inside a catch handler: the bare throw rethrows the exception in flight, and
  // with none it would end the program.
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
  // Declared outside the try so that both ways of failing, a Failure from Open and an exception,
  // reach the one delete. If new itself throws, w is still null and the delete does nothing.
  Writer *w = nullptr;
  try {
    w = new Writer;
    Failed f = w->Open(*request);
    if (!f) return w;
    std::snprintf(why, size, "%s", MessageOf(*f).c_str());
  } catch (...) {
    std::snprintf(why, size, "--pdf: %s", std::strerror(CaughtErrno()));  // with nothing more to allocate
  }
  delete w;
  return nullptr;
}

int qlncl_pdf_fill(const PdfRequest *request, long *columns, long *lines, char *why, size_t size) {
  Failed f;
  try {
    Writer w;
    f = w.Fill(*request, *columns, *lines);
  } catch (...) {
    f = Failure{"--pdf", std::strerror(CaughtErrno())};
  }
  if (f) std::snprintf(why, size, "%s", MessageOf(*f).c_str());
  // 1 on success, the opposite sense to qlncl_pdf_write, where 0 is success.
  return !f;
}

// With no result to return, a caught exception is handed to Writer::Fail, whose own return value
// is dropped here.
void qlncl_pdf_start(void *w, int fd) {
  try {
    static_cast<Writer *>(w)->Start(fd);
  } catch (...) {
    static_cast<Writer *>(w)->Fail(CaughtErrno());
  }
}

int qlncl_pdf_write(void *w, const char *bytes, size_t n) {
  try {
    return static_cast<Writer *>(w)->Write(bytes, n);
  } catch (...) {
    return static_cast<Writer *>(w)->Fail(CaughtErrno());
  }
}

void qlncl_pdf_contents(void *w, const long *pages, size_t n) {
  try {
    static_cast<Writer *>(w)->Contents(pages, n);
  } catch (...) {
    static_cast<Writer *>(w)->Fail(CaughtErrno());
  }
}

void qlncl_pdf_mark(void *w, long page, const char *bookmark) {
  try {
    static_cast<Writer *>(w)->Mark(page, bookmark);
  } catch (...) {
    static_cast<Writer *>(w)->Fail(CaughtErrno());
  }
}

int qlncl_pdf_finish(void *w, long pages, char *why, size_t size) {
  int err;
  try {
    err = static_cast<Writer *>(w)->Finish(pages);
  } catch (...) {
    // Fail needs the writer alive, so the delete waits until after the try. The writer is freed on
    // failure too, and its handle must not be used again.
    err = static_cast<Writer *>(w)->Fail(CaughtErrno());
  }
  if (size > 0) why[0] = '\0';
  delete static_cast<Writer *>(w);
  return err;
}
