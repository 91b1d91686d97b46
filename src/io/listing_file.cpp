#include "io/listing_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include "cli/console.h"
#include "io/stream.h"

namespace {

// The temporary file while it is there, for the signal handler to remove.
char *volatile temp_name = nullptr;

// Forgets the temporary file, removing it unless it was renamed into place.
void DropTemp(bool renamed) {
  char *name = temp_name;
  temp_name = nullptr;
  if (name && !renamed) unlink(name);
  std::free(name);
}

extern "C" void OnSignal(int sig) {
  if (char *name = temp_name) unlink(name);
  signal(sig, SIG_DFL);
  raise(sig);
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Why the console cannot share the regular file `st` with the listing,
// or null: console text would land in it.
const char *ConsoleInListing(const struct stat &st) {
  struct stat c;
  if (!S_ISREG(st.st_mode)) return nullptr;
  if (fstat(1, &c) == 0 && SameFile(c, st)) return "is also standard output";
  if (fstat(2, &c) == 0 && SameFile(c, st)) return "is also standard error";
  return nullptr;
}

// A path the user typed, its symbolic links followed to the final target
// (which need not exist).
std::string Followed(std::string path) {
  for (int hops = 0; hops < 40; hops++) {
    char target[PATH_MAX];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n < 0) break;
    size_t slash = path.rfind('/');
    std::string dir = target[0] == '/' || slash == std::string::npos ? "" : path.substr(0, slash + 1);
    path = dir + std::string(target, size_t(n));
  }
  return path;
}

// The new file beside `dest`, with the bits `mode` less the umask; -1
// when the directory does not let us make it.
int CreateTemp(const std::string &dest, mode_t mode) {
  size_t slash = dest.rfind('/');
  std::string name = (slash == std::string::npos ? "" : dest.substr(0, slash + 1)) + ".qlncl-XXXXXX";
  char *tmpl = strdup(name.c_str());
  if (!tmpl) throw std::bad_alloc();
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, OnSignal);
  int fd = mkostemp(tmpl, O_CLOEXEC);
  if (fd < 0) {
    std::free(tmpl);
    return -1;
  }
  temp_name = tmpl;
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, mode & ~mask) != 0) {
    close(fd);
    DropTemp(false);
    return -1;
  }
  return fd;
}

}  // namespace

void OpenStandardDescriptors() {
  for (int fd = 0; fd < 3; fd++)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDWR) != fd) std::abort();
}

int OpenInput(const std::string &path, struct stat &st) {
  int fd = path == "-" ? dup(0) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  return fd;
}

int TextInput(const std::string &text) {
  int fd = memfd_create("qlncl-text", MFD_CLOEXEC);
  if (fd < 0 || WriteAll(fd, text.data(), text.size()) != 0 || lseek(fd, 0, SEEK_SET) != 0) throw std::bad_alloc();
  return fd;
}

int ListingFile::Open(const std::string &path, bool typed, const struct stat &input, mode_t mode) {
  std::string dest = typed ? Followed(path) : path;
  struct stat st, at;
  bool exists = stat(dest.c_str(), &st) == 0, link = lstat(dest.c_str(), &at) == 0 && S_ISLNK(at.st_mode);
  if (exists && SameFile(st, input)) return Fail(path, "is the input file itself");
  if (exists && S_ISDIR(st.st_mode)) return CannotOpen(path);
  if (!link && exists && !S_ISREG(st.st_mode)) {
    int fd = open(dest.c_str(), O_WRONLY | O_CLOEXEC);
    return fd < 0 ? CannotOpen(path) : fd;
  }
  if (const char *why = !link && exists ? ConsoleInListing(st) : nullptr) return Fail(path, why);
  dest_ = dest;
  int fd = CreateTemp(dest, mode);
  return fd < 0 ? CannotOpen(path) : fd;
}

int ListingFile::OpenStandardOutput(const struct stat &input) {
  struct stat st, err;
  if (fstat(1, &st) == 0 && S_ISREG(st.st_mode) && SameFile(st, input))
    return Fail("standard output", "is the input file itself");
  if (fstat(1, &st) == 0 && S_ISREG(st.st_mode) && fstat(2, &err) == 0 && SameFile(st, err))
    return Fail("standard error", "is the same file as standard output, the listing");
  return dup(1);
}

bool ListingFile::Commit(std::string &why) {
  bool ok = dest_.empty() || rename(temp_name, dest_.c_str()) == 0;
  if (!ok) why = std::strerror(errno);
  DropTemp(ok);
  dest_.clear();
  return ok;
}

void ListingFile::Abandon() {
  DropTemp(false);
  dest_.clear();
}
