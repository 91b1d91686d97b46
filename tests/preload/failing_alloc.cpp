// Preloaded by a test into the program, to fail one allocation as a run
// out of memory there would: with QLNCL_FAIL_NEW=N the Nth call of
// operator new throws std::bad_alloc; with QLNCL_FAIL_CAIRO=N the Nth
// malloc that Cairo makes returns null.  N = 0 fails none, and tells on
// standard error at the end how many calls there were.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>

extern "C" void *__libc_malloc(size_t size);

namespace {

std::atomic<long> news{0}, cairo_mallocs{0};

long Nth(const char *name) {
  const char *s = std::getenv(name);
  return s ? std::atol(s) : -1;
}

const long nth_new = Nth("QLNCL_FAIL_NEW"), nth_cairo = Nth("QLNCL_FAIL_CAIRO");

bool FromCairo(void *caller) {
  Dl_info info;
  return dladdr(caller, &info) && info.dli_fname && std::strstr(info.dli_fname, "/libcairo.so");
}

struct Count {
  ~Count() {
    if (nth_new == 0) std::fprintf(stderr, "%ld calls\n", news.load());
    if (nth_cairo == 0) std::fprintf(stderr, "%ld calls\n", cairo_mallocs.load());
  }
} count;

}  // namespace

extern "C" void *malloc(size_t size) {
  if (nth_cairo >= 0 && FromCairo(__builtin_return_address(0)) && ++cairo_mallocs == nth_cairo) return nullptr;
  return __libc_malloc(size);
}

void *operator new(std::size_t size) {
  if (++news == nth_new) throw std::bad_alloc();
  if (void *p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
