// The input file, and the file the listing goes to.
#ifndef QLNCL_LISTING_FILE_H
#define QLNCL_LISTING_FILE_H

#include <string>
#include <sys/stat.h>

// Descriptors 0, 1 and 2 closed at start are opened on /dev/null, so that
// no file the tool opens takes their place.
void OpenStandardDescriptors();

// The input, "-" being standard input; -1 when it cannot be read.
int OpenInput(const std::string &path, struct stat &st);
// An input that holds `text`, made in memory.
int TextInput(const std::string &text);

// The listing's target.  A listing that goes to a path is written to a
// new file beside it and renamed over the path only once it is complete,
// so a failed or interrupted run leaves whatever was there before; a path
// that is a device or a FIFO is written directly.
class ListingFile {
 public:
  ListingFile() = default;
  ListingFile(const ListingFile &) = delete;
  ListingFile &operator=(const ListingFile &) = delete;
  ~ListingFile() { Abandon(); }

  // Opens the listing at `path` with the bits `mode` less the umask: a
  // path the user typed (`typed`) is followed through its symbolic
  // links, a derived one is replaced, link and all.  Refused, and told,
  // when it is the input; -1 then.
  int Open(const std::string &path, bool typed, const struct stat &input, mode_t mode);
  // The listing on standard output: refused, and told, when that is the
  // input itself, or a file that standard error writes to as well.
  int OpenStandardOutput(const struct stat &input);

  // Puts a complete listing in place; false with the reason.
  bool Commit(std::string &why);
  // The temporary file goes; the path keeps what it held.
  void Abandon();

 private:
  std::string dest_;  // the path a complete listing is renamed to; empty: written directly
};

#endif
