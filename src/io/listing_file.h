// The file the listing goes to, made safely: what it may be read by, and
// the target itself.
#ifndef QLNCL_LISTING_FILE_H
#define QLNCL_LISTING_FILE_H

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "io/failure.h"
#include "io/input.h"

// Refused when standard output or standard error writes to the input
// as `input` saw it: the same file, or the same device (a terminal and
// the null device aside).
Failed ConsoleIsAnInput(const FileLook &input);

// Standard output and standard error as they are, looked at once for
// the inputs of a run.
struct ConsoleFiles {
  struct stat st[2];
  bool open[2];
};
ConsoleFiles LookAtConsole();
// The same, with the console as it was looked at.
Failed ConsoleIsAnInput(const FileLook &input, const ConsoleFiles &console);

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N names, or -1 for any other path.
int DescriptorNamed(const std::string &path);

// What a listing may be read by: the input's bits and group, whatever
// the input is (a file, a named FIFO, a device), where an extended ACL
// lets the owning group read only what its entry and the mask both
// allow; 0666 and the creator's group for a pipe or a terminal.  Less
// the umask either way.
struct Permissions {
  mode_t mode = 0666;
  gid_t group = gid_t(-1);  // none: the creator's
  bool narrowed = false;    // by any input yet
  // What both these and `other` allow: inputs of different groups leave
  // the group nothing.
  void Narrow(const Permissions &other);
};
// `input`: the input's descriptor as it was opened, its status `st`.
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

  // Opens the listing at `path`, at `fd`.  A derived path is replaced,
  // link and all, when it is a listing of this tool (IsListing), a link
  // or nothing, and refused when it is anything else.  A path the user
  // typed (`typed`) is followed through its symbolic links where the
  // kernel would follow them (fs.protected_symlinks); a FIFO or a device
  // there is written directly, and /dev/stdout, /dev/fd/N and
  // /proc/self/fd/N are the descriptor.  Refused when it is the input,
  // or standard output (the console) is.
  Failed Open(const std::string &path, bool typed, const FileLook &input, int &fd);
  // The listing on standard output, at `fd`: refused when that is the
  // input or was closed at start, or when standard error (the console) is
  // the input or the same file.
  Failed OpenStandardOutput(const FileLook &input, int &fd) {
    return OpenDescriptor(1, "standard output", input, fd);
  }

  // What the listing may be read by, narrowed by one more input's: each
  // input's as it is opened.
  void Allow(const Permissions &p) { allowed_.Narrow(p); }
  // Puts a complete listing in place, with what every input allows.
  Failed Commit();
  // The temporary file goes; the path keeps what it held.
  void Abandon();

 private:
  Failed OpenDescriptor(int n, const std::string &what, const FileLook &input, int &fd);
  Failed OpenDirect(const std::string &dest, const struct stat &st, const std::string &path,
                    const FileLook &input, int &fd);
  int CreateTemp(const std::string &dest);
  bool NameTemp();

  unsigned closed_at_start_;
  std::string dest_;  // the path a complete listing is renamed to; empty: written directly
  std::string name_;  // the path as it was given, to tell
  int temp_ = -1;     // the temporary file, to the end
  bool unnamed_ = false;  // while it has no name (O_TMPFILE)
  Permissions allowed_;
};

#endif
