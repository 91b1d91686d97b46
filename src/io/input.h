// The input of a listing: the standard descriptors made safe at start,
// a file or standard input opened, a text made into one.
#ifndef QLNCL_INPUT_H
#define QLNCL_INPUT_H

#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "io/failure.h"

// What a run keeps of a look at a file (stat), 32 bytes of its 144: which
// file it is, its kind and owner, and the device it is where it is one.
struct FileLook {
  FileLook() = default;
  explicit FileLook(const struct stat &st)
      : dev(st.st_dev), ino(st.st_ino), rdev(st.st_rdev), mode(st.st_mode), uid(st.st_uid) {}
  dev_t dev = 0;
  ino_t ino = 0;
  dev_t rdev = 0;  // the device, where it is one
  mode_t mode = 0;
  uid_t uid = 0;
};

// What tells whether a file changed since a look at it (stat): its size,
// and the times of the last change of its data and of its status.
struct FileVersion {
  FileVersion() = default;
  explicit FileVersion(const struct stat &st)
      : size(st.st_size), mtime(st.st_mtim.tv_sec), ctime(st.st_ctim.tv_sec),
        mtime_ns(int32_t(st.st_mtim.tv_nsec)), ctime_ns(int32_t(st.st_ctim.tv_nsec)) {}
  bool operator==(const FileVersion &) const = default;
  off_t size = 0;
  time_t mtime = 0, ctime = 0;
  int32_t mtime_ns = 0, ctime_ns = 0;
};

// Whether two looks at files saw one file: the same device and inode.
bool SameFile(const struct stat &a, const struct stat &b);
bool SameFile(const FileLook &a, const FileLook &b);

// An open descriptor, closed with its holder (-1: none).
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor &&other) noexcept : fd_(other.Take()) {}
  Descriptor &operator=(Descriptor &&other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = other.Take();
    }
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  // The descriptor, no longer held.
  int Take() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Descriptors 0, 1 and 2 closed at start are opened on /dev/null, so that
// no file the tool opens takes their place; returns those that were
// closed, bit n for descriptor n.
unsigned OpenStandardDescriptors();

// The input, "-" being standard input (refused when it was closed at
// start), opened at `fd`, its status in `st`.  A directory is not opened,
// as a file that cannot be, its status in `st` all the same.  A named
// input is looked at before it is read, opened without waiting for a
// FIFO's writer or a device: when it is to be read `twice`, anything but
// a regular file is refused then, and nothing of it is read.  `looked`:
// what the run saw of it before reading anything, or null to look now.
Failed OpenInput(const std::string &path, unsigned closed_at_start, bool twice, const FileLook *looked, int &fd,
                 struct stat &st);
// Its two steps: the open and the look, which never wait (a FIFO or a
// device left non-blocking), and then the wait for a FIFO's writer, or
// the device made blocking; the second closes fd when it fails.
Failed OpenInputNow(const std::string &path, unsigned closed_at_start, bool twice, const FileLook *looked, int &fd,
                    struct stat &st);
Failed ReadyInput(const std::string &path, int fd, const struct stat &st);

// Makes the table of descriptors hold `n` before a second thread shares
// it: one that grows while shared waits for every other processor to
// pass a quiescent state (RCU), milliseconds each time.
void ReserveDescriptors(rlim_t n);

// An input that holds `text`, made in memory.
int TextInput(const std::string &text);

#endif
