#include "io/input.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include "io/stream.h"

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

unsigned OpenStandardDescriptors() {
  unsigned closed_at_start = 0;
  for (int fd = 0; fd < 3; fd++) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (open("/dev/null", O_RDWR) != fd) std::abort();
    closed_at_start |= 1u << fd;
  }
  return closed_at_start;
}

Failed OpenInput(const std::string &path, unsigned closed_at_start, int &fd, struct stat &st) {
  st = {};
  if (path == "-" && (closed_at_start & 1)) return Failure{"standard input", "is closed"};
  fd = path == "-" ? fcntl(0, F_DUPFD_CLOEXEC, 3) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  return fd >= 0 ? Failed() : Failure{path, ""};
}

int TextInput(const std::string &text) {
  int fd = memfd_create("qlncl-text", MFD_CLOEXEC);
  if (fd < 0 || WriteAll(fd, text.data(), text.size()) != 0 || lseek(fd, 0, SEEK_SET) != 0) throw std::bad_alloc();
  return fd;
}
