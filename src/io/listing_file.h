// The file the listing goes to, made safely: what it may be read by, and
// the target itself.
#ifndef QLNCL_LISTING_FILE_H
#define QLNCL_LISTING_FILE_H

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "io/failure.h"
#include "io/input.h"

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N names, or -1 for any other path.
int DescriptorNamed(const std::string &path);

// What a listing may be read by: the input's bits and group when the
// input is a file or a named FIFO; 0666 and the creator's group for a
// pipe or a terminal.  Less the umask either way.
struct Permissions {
  mode_t mode = 0666;
  gid_t group = gid_t(-1);  // none: the creator's
};
Permissions ListingPermissions(int input, const struct stat &st);

// The listing's target.  A listing that goes to a path is written to a
// new file beside it and renamed over the path only once it is complete,
// so a failed or interrupted run leaves whatever was there before.
class ListingFile {
 public:
  // `closed_at_start`: the standard descriptors closed at start, bit n for n.
  explicit ListingFile(unsigned closed_at_start) : closed_at_start_(closed_at_start) {}
  ListingFile(const ListingFile &) = delete;
  ListingFile &operator=(const ListingFile &) = delete;
  ~ListingFile() { Abandon(); }

  // Opens the listing at `path`, at `fd`.  A derived path is replaced, link and
  // all, when it is a regular file, a link or nothing, and refused when
  // it is anything else.  A path the user typed (`typed`) is followed
  // through its symbolic links; a FIFO or a device there is written
  // directly, and /dev/stdout, /dev/fd/N and /proc/self/fd/N are the
  // descriptor.  Refused when it is the input, or standard output (the
  // console) is.
  Failed Open(const std::string &path, bool typed, const struct stat &input, const Permissions &permissions,
              int &fd);
  // The listing on standard output, at `fd`: refused when that is the
  // input or was closed at start, or when standard error (the console) is
  // the input or the same file.
  Failed OpenStandardOutput(const struct stat &input, int &fd) {
    return OpenDescriptor(1, "standard output", input, fd);
  }

  // Puts a complete listing in place.
  Failed Commit();
  // The temporary file goes; the path keeps what it held.
  void Abandon();

 private:
  Failed OpenDescriptor(int n, const std::string &what, const struct stat &input, int &fd);
  Failed OpenDirect(const std::string &dest, const struct stat &st, const std::string &path,
                    const struct stat &input, int &fd);
  int CreateTemp(const std::string &dest, const Permissions &permissions);
  bool NameTemp();

  unsigned closed_at_start_;
  std::string dest_;  // the path a complete listing is renamed to; empty: written directly
  std::string name_;  // the path as it was given, to tell
  int unnamed_ = -1;  // the temporary file while it has no name (O_TMPFILE)
};

#endif
