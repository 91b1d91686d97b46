/*
 * Turns a path, "-" or a text into a descriptor to read from. The mask that
 * OpenStandardDescriptors returns is handed to the opening functions, so it has to run before
 * anything else opens a file. OpenInput chains the open that never waits with the wait in
 * ReadyInput.
 */
#include "io/input.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include "io/stream.h"

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
bool SameFile(const FileLook &a, const FileLook &b) { return a.dev == b.dev && a.ino == b.ino; }

namespace {

const char kNotTwice[] = "not a regular file, that --contents and r in --pages can read twice";

// The FIFO at fd, opened without waiting, waited on as a FIFO is read:
// until a writer comes and writes, or leaves.  Then read as any input.
Failed WaitForWriter(const std::string &path, int fd) {
  // Without a writer, a non-blocking read of a FIFO returns 0, which would pass for an empty file;
  // hence the wait comes before the flag is cleared.
  if (int err = AwaitReady(fd, POLLIN)) return Failure{path, std::strerror(err)};
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return Failure{path, std::strerror(errno)};
  return {};
}

}  // namespace

unsigned OpenStandardDescriptors() {
  unsigned closed_at_start = 0;
  for (int fd = 0; fd < 3; fd++) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() takes the lowest free number, and going upwards leaves none free below fd. With 0 and
    // 2 closed the mask ends as 1 | 4 = 5.
    if (open("/dev/null", O_RDWR) != fd) std::abort();
    closed_at_start |= 1u << fd;
  }
  return closed_at_start;
}

Failed OpenInputNow(const std::string &path, unsigned closed_at_start, bool twice, const FileLook *looked, int &fd,
                    struct stat &st) {
  st = {};
  if (path == "-" && (closed_at_start & 1)) return Failure{"standard input", "is closed"};
  bool named = path != "-";
  // a FIFO to be read twice is refused before it is opened: its writer is left waiting
  if (named && twice && looked) st.st_mode = looked->mode;
  bool seen = named && twice && (looked || stat(path.c_str(), &st) == 0);
  if (seen && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return Failure{path, kNotTwice};
  // Standard input is duplicated at 3 or above, so closing fd leaves descriptor 0 open.
  fd = named ? open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY) : fcntl(0, F_DUPFD_CLOEXEC, 3);
  Failed failed;
  // The path may name another file by now, so the open descriptor is judged afresh.
  if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
    failed = Failure{path, ""};
  else if (named && twice && !S_ISREG(st.st_mode))
    failed = Failure{path, kNotTwice};
  if (failed && fd >= 0) close(fd);
  if (failed) fd = -1;
  return failed;
}

Failed ReadyInput(const std::string &path, int fd, const struct stat &st) {
  bool named = path != "-";
  Failed failed;
  // Standard input keeps its flags, which its duplicates share.
  if (named && S_ISFIFO(st.st_mode))
    failed = WaitForWriter(path, fd);
  else if (named && !S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    failed = Failure{path, std::strerror(errno)};
  if (failed) close(fd);
  return failed;
}

Failed OpenInput(const std::string &path, unsigned closed_at_start, bool twice, const FileLook *looked, int &fd,
                 struct stat &st) {
  if (Failed f = OpenInputNow(path, closed_at_start, twice, looked, fd, st)) return f;
  Failed failed = ReadyInput(path, fd, st);
  // ReadyInput closed its copy of the number; the caller must not close it again.
  if (failed) fd = -1;
  return failed;
}

void ReserveDescriptors(rlim_t n) {
  // The duplicate lands at n - 1 or above, which forces the table to grow; failure is ignored.
  int fd = fcntl(0, F_DUPFD_CLOEXEC, int(n - 1));
  if (fd >= 0) close(fd);
}

int TextInput(const std::string &text) {
  int fd = memfd_create("qlncl-text", MFD_CLOEXEC);
  // Writing leaves the offset at the end, so it is rewound for the reader.
  if (fd < 0 || WriteAll(fd, text.data(), text.size()) != 0 || lseek(fd, 0, SEEK_SET) != 0) throw std::bad_alloc();
  return fd;
}
