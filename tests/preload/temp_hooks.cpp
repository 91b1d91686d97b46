// Preloaded by a test into the program, to take a named temporary file
// where the file system would give an unnamed one, and to send a signal
// at the moment that file is made: with QLNCL_NO_TMPFILE=1 an open with
// O_TMPFILE fails as on a file system without it; with
// QLNCL_SIGNAL_AT_MKOSTEMP=N, mkostemp sends signal N to the process
// once it has made the file, and returns only once the signal has been
// held back (pending) for 200 ms: a thread that does not hold it back
// takes it meanwhile, and the run ends there.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

int Setting(const char *name) {
  const char *s = std::getenv(name);
  return s ? std::atoi(s) : 0;
}

template <class F>
F Next(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int Open(const char *path, int flags, va_list args) {
  mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
  if ((flags & O_TMPFILE) == O_TMPFILE && Setting("QLNCL_NO_TMPFILE")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return Next<int (*)(const char *, int, ...)>("open")(path, flags, mode);
}

}  // namespace

extern "C" int open(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = Open(path, flags, args);
  va_end(args);
  return fd;
}

// the same call on this 64-bit system
extern "C" int open64(const char *path, int flags, ...) __attribute__((alias("open")));

extern "C" int mkostemp(char *tmpl, int flags) {
  int fd = Next<int (*)(char *, int)>("mkostemp")(tmpl, flags);
  int sig = Setting("QLNCL_SIGNAL_AT_MKOSTEMP");
  if (fd < 0 || sig <= 0) return fd;
  kill(getpid(), sig);
  for (int ms = 0, held = 0; ms < 10000 && held < 200; ms++) {
    sigset_t pending;
    held = sigpending(&pending) == 0 && sigismember(&pending, sig) == 1 ? held + 1 : 0;
    usleep(1000);
  }
  return fd;
}
