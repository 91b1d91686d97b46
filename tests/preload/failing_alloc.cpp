// Preloaded by a test into the program, to fail one allocation as a run
// out of memory there would: with QLNCL_FAIL_NEW=N the Nth call of
// operator new throws std::bad_alloc; with QLNCL_FAIL_LIBS=N the Nth
// malloc, calloc or realloc that HarfBuzz or zlib makes returns null.  N = 0 fails none, and tells on
// standard error at the end how many calls there were.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>

extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t n, size_t size);
extern "C" void *__libc_realloc(void *p, size_t size);

namespace {

std::atomic<long> news{0}, lib_allocs{0};

long Nth(const char *name) {
  const char *s = std::getenv(name);
  return s ? std::atol(s) : -1;
}

const long nth_new = Nth("QLNCL_FAIL_NEW"), nth_lib = Nth("QLNCL_FAIL_LIBS");

bool FromLibs(void *caller) {
  Dl_info info;
  return dladdr(caller, &info) && info.dli_fname &&
         (std::strstr(info.dli_fname, "/libharfbuzz") || std::strstr(info.dli_fname, "/libz.so"));
}

// This allocation, from one of the libraries, is the one to fail.
bool Fails(void *caller) { return nth_lib >= 0 && FromLibs(caller) && ++lib_allocs == nth_lib; }

struct Count {
  ~Count() {
    if (nth_new == 0) std::fprintf(stderr, "%ld calls\n", news.load());
    if (nth_lib == 0) std::fprintf(stderr, "%ld calls\n", lib_allocs.load());
  }
} count;

}  // namespace

extern "C" void *malloc(size_t size) {
  return Fails(__builtin_return_address(0)) ? nullptr : __libc_malloc(size);
}

extern "C" void *calloc(size_t n, size_t size) {
  return Fails(__builtin_return_address(0)) ? nullptr : __libc_calloc(n, size);
}

extern "C" void *realloc(void *p, size_t size) {
  return Fails(__builtin_return_address(0)) ? nullptr : __libc_realloc(p, size);
}

void *operator new(std::size_t size) {
  if (++news == nth_new) throw std::bad_alloc();
  if (void *p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
