#include "io/listing_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <new>
#include <sys/random.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "io/acl_abi.h"
#include "io/listing_kind.h"
#include "io/module.h"
#include "io/signals.h"
#include "io/stream.h"

namespace {

// Forgets the temporary file, removing it unless it was renamed into place.
void DropTemp(bool renamed) {
  char *name = temp_name;
  temp_name = nullptr;
  if (name && !renamed) unlink(name);
  std::free(name);
}

// Whether writing to `out` (whose status is `o`) overwrites what is read
// from the input `in`: the same file, or the same block or character
// device.  A terminal and the null device lose nothing by it (asked only
// of a device that is the input's: a run looks at the console once an
// input).
bool Overwrites(int out, const struct stat &o, const FileLook &in) {
  bool device = (S_ISBLK(o.st_mode) && S_ISBLK(in.mode)) || (S_ISCHR(o.st_mode) && S_ISCHR(in.mode));
  if (!(device ? o.st_rdev == in.rdev : SameFile(FileLook(o), in))) return false;
  return !(S_ISCHR(o.st_mode) && (isatty(out) || o.st_rdev == makedev(1, 3)));
}

const char *StandardName(int fd) { return fd == 1 ? "standard output" : "standard error"; }

// Why the console cannot share the regular file `st` with the listing,
// or null: console text would land in it.
const char *ConsoleInListing(const struct stat &st) {
  struct stat c;
  if (!S_ISREG(st.st_mode)) return nullptr;
  if (fstat(1, &c) == 0 && SameFile(c, st)) return "is also standard output";
  if (fstat(2, &c) == 0 && SameFile(c, st)) return "is also standard error";
  return nullptr;
}

// The console `fd`, whose status is `st`, is refused when it writes to the input.
Failed ConsoleIsInput(int fd, const struct stat &st, const FileLook &input) {
  if (!Overwrites(fd, st, input)) return {};
  return Failure{StandardName(fd), "is the input file itself"};
}

Failed ConsoleIsInput(int fd, const FileLook &input) {
  struct stat st;
  return fstat(fd, &st) == 0 ? ConsoleIsInput(fd, st, input) : Failed();
}

// What a path that is neither a regular file nor a link is, to refuse it.
const char *NotRegular(mode_t mode) {
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is a device, not a regular file";
}

std::string DirectoryOf(const std::string &path);

// Whether the kernel, under fs.protected_symlinks, follows the link
// whose status is `link` at `path`: in a sticky directory that everyone
// may write, only a link of the caller's or of the directory's owner.
bool KernelFollows(const std::string &path, const struct stat &link) {
  std::string dir = DirectoryOf(path);
  struct stat d;
  if (stat(dir.empty() ? "." : dir.c_str(), &d) != 0) return false;
  bool shared = (d.st_mode & S_ISVTX) && (d.st_mode & S_IWOTH);
  return !shared || link.st_uid == geteuid() || link.st_uid == d.st_uid;
}

// The path the user typed (`typed`), its symbolic links followed to the
// final target (which need not exist) where the kernel would follow
// them; refused at a link it would not.
Failed Follow(const std::string &typed, std::string &path) {
  path = typed;
  for (int hops = 0; hops < 40; hops++) {
    struct stat link;
    char target[PATH_MAX];
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
    if (!KernelFollows(path, link))
      return Failure{typed, "a link in a sticky directory that everyone may write, owned by neither you nor the "
                            "directory's owner, is not followed (fs.protected_symlinks)"};
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n < 0) break;
    size_t slash = path.rfind('/');
    std::string dir = target[0] == '/' || slash == std::string::npos ? "" : path.substr(0, slash + 1);
    path = dir + std::string(target, size_t(n));
  }
  return {};
}

std::string DirectoryOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A fresh name beside `dest` for the temporary file, ".qlncl-" and six
// random letters or digits.
std::string TempNameBeside(const std::string &dest) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char r[6] = {};
  if (getrandom(r, sizeof r, 0) != sizeof r)
    for (unsigned char &c : r) c = static_cast<unsigned char>(std::rand());
  std::string name = DirectoryOf(dest) + ".qlncl-";
  for (unsigned char c : r) name += kLetters[c % 62];
  return name;
}

// The unnamed file's path in /proc, through which it gets a name.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether the file at fd has an ACL beyond its mode bits: an access ACL
// of more than the owner's, the group's and the others' entries (a
// version word, then eight bytes an entry).  A file that is not a
// directory has no default ACL.
bool ExtendedAcl(int fd) { return fgetxattr(fd, "system.posix_acl_access", nullptr, 0) > ssize_t(4 + 3 * 8); }

// The entry point `name` of the ACL module, loaded the first time one is
// wanted (a file has an ACL beyond its bits); false when it cannot be.
template <class Entry>
bool AclEntry(const char *name, Entry &entry) {
  void *lib;
  return !LoadModule("qlncl-acl.so", lib) && FindEntry(lib, name, entry);
}

// The bits and the group of `p` less the umask; when the group cannot be
// the input's, its bits go.  An ACL the file took from its directory's
// default ACL goes too: the bits are all it allows.
bool SetPermissions(int fd, const Permissions &p) {
  mode_t mask = umask(0);
  umask(mask);
  mode_t mode = p.mode & 0666 & ~mask;
  if (p.group != gid_t(-1) && fchown(fd, uid_t(-1), p.group) != 0) mode &= ~mode_t(070);
  if (ExtendedAcl(fd)) {
    AclSetToMode set_to_mode;
    if (!AclEntry("qlncl_acl_set_to_mode", set_to_mode)) return errno = ELIBACC, false;
    if (set_to_mode(fd, mode) != 0) return false;
  }
  return fchmod(fd, mode) == 0;
}

// The bits of `mode` as an extended ACL of fd lets them be read: the
// group's bits are the mask, and the owning group has only what both
// its entry and the mask allow.  Named users and groups are not given
// the listing.  Bits the group does not have an ACL cannot give it: the
// ACL is not read then.  An ACL that cannot be read gives the group none.
mode_t EffectiveBits(int fd, mode_t mode) {
  if (fd < 0 || (mode & 070) == 0 || !ExtendedAcl(fd)) return mode;
  AclGroupBits group_bits;
  int group = AclEntry("qlncl_acl_group_bits", group_bits) ? group_bits(fd) : -1;
  return (mode & ~mode_t(070)) | (group > 0 ? mode_t(group) << 3 : 0);
}

// A derived path that holds a regular file may be replaced only when it
// is a listing of this tool.
Failed Replaceable(const std::string &path, const struct stat &st) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return Failure{path, std::string("exists and cannot be read to tell it is a listing (") + std::strerror(errno) +
                             "); --output names a file to replace"};
  struct stat now;
  bool listing = fstat(fd, &now) == 0 && SameFile(now, st) && S_ISREG(now.st_mode) && IsListing(fd);
  close(fd);
  return listing ? Failed() : Failure{path, "exists and is not a listing; --output names a file to replace"};
}

}  // namespace

int DescriptorNamed(const std::string &path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char *dir : {"/dev/fd/", "/proc/self/fd/"}) {
    size_t n = std::strlen(dir);
    if (path.compare(0, n, dir) != 0 || path.size() == n || path.size() > n + 9) continue;
    if (path.find_first_not_of("0123456789", n) != std::string::npos) return -1;
    return std::atoi(path.c_str() + n);
  }
  return -1;
}

ConsoleFiles LookAtConsole() {
  ConsoleFiles console;
  for (int fd : {1, 2}) console.open[fd - 1] = fstat(fd, &console.st[fd - 1]) == 0;
  return console;
}

Failed ConsoleIsAnInput(const FileLook &input, const ConsoleFiles &console) {
  for (int fd : {1, 2})
    if (Failed f = console.open[fd - 1] ? ConsoleIsInput(fd, console.st[fd - 1], input) : Failed()) return f;
  return {};
}

Failed ConsoleIsAnInput(const FileLook &input) { return ConsoleIsAnInput(input, LookAtConsole()); }

void Permissions::Narrow(const Permissions &other) {
  if (!narrowed) {
    *this = other;
    narrowed = true;
    return;
  }
  mode &= other.mode;
  if (group != other.group) {
    mode &= ~mode_t(070);
    group = gid_t(-1);
  }
}

Permissions ListingPermissions(int input, const struct stat &st) {
  struct statfs fs;
  bool pipe = S_ISFIFO(st.st_mode) && fstatfs(input, &fs) == 0 && fs.f_type == PIPEFS_MAGIC;
  if (pipe || (S_ISCHR(st.st_mode) && isatty(input))) return {};
  return {EffectiveBits(input, st.st_mode) & 0666, st.st_gid};
}

Failed ListingFile::Open(const std::string &path, bool typed, const FileLook &input, int &fd) {
  int n = typed ? DescriptorNamed(path) : -1;
  if (n >= 0) return OpenDescriptor(n, path, input, fd);
  IgnoreSizeLimit();
  if (Failed f = ConsoleIsInput(1, input)) return f;
  std::string dest = path;
  if (Failed f = typed ? Follow(path, dest) : Failed()) return f;
  struct stat st, at;
  bool exists = stat(dest.c_str(), &st) == 0, link = lstat(dest.c_str(), &at) == 0 && S_ISLNK(at.st_mode);
  if (exists && SameFile(FileLook(st), input)) return Failure{path, "is the input file itself"};
  if (exists && S_ISDIR(st.st_mode)) return Failure{path, ""};
  if (!link && exists && !S_ISREG(st.st_mode))
    return typed ? OpenDirect(dest, st, path, input, fd) : Failure{path, NotRegular(st.st_mode)};
  if (const char *why = !link && exists ? ConsoleInListing(st) : nullptr) return Failure{path, why};
  if (Failed f = !typed && !link && exists ? Replaceable(path, st) : Failed()) return f;
  dest_ = dest;
  name_ = path;
  CatchSignals();
  fd = CreateTemp(dest);
  return fd < 0 ? Failure{path, ""} : Failed();
}

// A FIFO or a device the user named: opened without following a link
// put there since it was looked at, and refused unless it is what was
// looked at.  A device is opened without waiting for it to be ready.
Failed ListingFile::OpenDirect(const std::string &dest, const struct stat &st, const std::string &path,
                               const FileLook &input, int &fd) {
  int wait = S_ISFIFO(st.st_mode) ? 0 : O_NONBLOCK;
  fd = open(dest.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | wait);
  if (fd < 0 && errno != ELOOP) return Failure{path, ""};
  struct stat now;
  if (fd < 0 || fstat(fd, &now) != 0 || !SameFile(now, st)) {
    if (fd >= 0) close(fd);
    return Failure{path, "was replaced while it was opened"};
  }
  bool is_input = Overwrites(fd, now, input);
  if (is_input || (wait && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
    close(fd);
    return Failure{path, is_input ? "is the input file itself" : ""};
  }
  return {};
}

// The listing on descriptor n, as it is: refused when n was closed at
// start, when it is the input, or when the console is the input or
// writes to the same file.
Failed ListingFile::OpenDescriptor(int n, const std::string &what, const FileLook &input, int &fd) {
  struct stat st, c;
  IgnoreSizeLimit();
  if (n < 3 && (closed_at_start_ >> n & 1)) return Failure{what, "is closed"};
  if (fstat(n, &st) != 0) return Failure{what, std::strerror(errno)};
  if (Overwrites(n, st, input)) return Failure{what, "is the input file itself"};
  int console = n == 1 ? 2 : 1;
  if (Failed f = ConsoleIsInput(console, input)) return f;
  if (S_ISREG(st.st_mode) && fstat(console, &c) == 0 && SameFile(st, c))
    return Failure{StandardName(console), "is the same file as " + what + ", the listing"};
  fd = fcntl(n, F_DUPFD_CLOEXEC, 3);
  return fd < 0 ? Failure{what, std::strerror(errno)} : Failed();
}

// The new file in the directory of `dest`, readable by its owner only
// until it is complete: unnamed until then where the file system can
// (O_TMPFILE, named through /proc), else a named one, its name recorded
// before a signal may come.  -1 when the directory does not let us make
// it.
int ListingFile::CreateTemp(const std::string &dest) {
  std::string dir = DirectoryOf(dest);
  int fd = open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  unnamed_ = fd >= 0 && access(ProcPath(fd).c_str(), F_OK) == 0;
  if (fd >= 0 && !unnamed_) close(fd);
  if (!unnamed_) {
    std::string name = dir + ".qlncl-XXXXXX";
    char *tmpl = strdup(name.c_str());
    if (!tmpl) throw std::bad_alloc();
    HeldSignals held;
    fd = mkostemp(tmpl, O_CLOEXEC);
    if (fd < 0) std::free(tmpl);
    else temp_name = tmpl;
  }
  temp_ = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 3);
  bool owner_only = temp_ >= 0 && SetPermissions(temp_, {0600, gid_t(-1)});  // a default ACL gives nobody else it
  if (fd >= 0 && !owner_only) {
    close(fd);
    Abandon();
    return -1;
  }
  return fd;
}

// Gives the complete unnamed file a temporary name beside the path;
// false, errno set, when it cannot have one.
bool ListingFile::NameTemp() {
  for (int tries = 0; tries < 100; tries++) {
    std::string name = TempNameBeside(dest_);
    char *copy = strdup(name.c_str());
    if (!copy) throw std::bad_alloc();
    HeldSignals held;
    if (linkat(AT_FDCWD, ProcPath(temp_).c_str(), AT_FDCWD, copy, AT_SYMLINK_FOLLOW) == 0) {
      temp_name = copy;
      return true;
    }
    int err = errno;
    std::free(copy);
    errno = err;
    if (err != EEXIST) return false;
  }
  return false;
}

Failed ListingFile::Commit() {
  bool ok = dest_.empty() ||
            (SetPermissions(temp_, allowed_) && (!unnamed_ || NameTemp()) && rename(temp_name, dest_.c_str()) == 0);
  Failed failed = ok ? Failed() : Failure{name_, std::strerror(errno)};
  DropTemp(ok);
  Abandon();
  return failed;
}

void ListingFile::Abandon() {
  DropTemp(false);
  if (temp_ >= 0) close(temp_);
  temp_ = -1;
  unnamed_ = false;
  dest_.clear();
  name_.clear();
}
