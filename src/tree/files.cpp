#include "tree/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "tree/work_tree.h"

namespace {

enum class Kind { kNone, kFile, kDirectory };

constexpr unsigned kSubmodule = 0160000;  // its mode in the index

// What a walk takes the entry at `path` for, its type as the directory
// gave it: a regular file or a link to one is a file; a directory is one
// only as itself, never through a link; anything else is none.
Kind KindOf(const std::string &path, unsigned char type) {
  struct stat st;
  if (type == DT_UNKNOWN) {
    if (lstat(path.c_str(), &st) != 0) return Kind::kNone;
    type = IFTODT(st.st_mode);
  }
  if (type == DT_DIR) return Kind::kDirectory;
  if (type == DT_REG || (type == DT_LNK && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))) return Kind::kFile;
  return Kind::kNone;
}

// What a walk enters and lists: whether the rules keep the directory or
// the file at a path under the top (its name last), into `kept`; what
// went wrong (a why).
class Rules {
 public:
  virtual ~Rules() = default;
  virtual Failed Enters(const std::string &path, const std::string &name, bool &kept) = 0;
  virtual Failed Lists(const std::string &path, const std::string &name, bool &kept) = 0;
};

// Outside a work tree: every name but a hidden one.
class PlainRules : public Rules {
 public:
  Failed Enters(const std::string &path, const std::string &name, bool &kept) override {
    return Lists(path, name, kept);
  }
  Failed Lists(const std::string &, const std::string &name, bool &kept) override {
    kept = name[0] != '.';
    return {};
  }
};

// An entry of the index: its mode, and whether the walk found it.
struct Indexed {
  unsigned mode;
  bool found = false;
};
using Index = std::unordered_map<std::string, Indexed>;

// Inside one: the files of the index, and those the ignore rules keep;
// never a git directory, a submodule (told from the index), nor another
// repository, which is told.
class WorkTreeRules : public Rules {
 public:
  WorkTreeRules(const std::string &top, WorkTree &tree, Index &index, DirectoryFiles &found)
      : top_(top), tree_(tree), index_(index), found_(found) {}

  Failed Enters(const std::string &path, const std::string &name, bool &kept) override {
    kept = false;
    auto at = index_.find(path);
    if (name == ".git" || (at != index_.end() && at->second.mode == kSubmodule)) return {};
    struct stat st;
    if (lstat((top_ + path + "/.git").c_str(), &st) == 0) {
      found_.left_out.push_back({top_ + path, "another repository"});
      return {};
    }
    return NotIgnored(path + "/", kept);
  }
  Failed Lists(const std::string &path, const std::string &name, bool &kept) override {
    kept = false;
    if (name == ".git") return {};
    auto at = index_.find(path);
    if (at == index_.end()) return NotIgnored(path, kept);
    at->second.found = true;
    kept = true;
    return {};
  }

 private:
  Failed NotIgnored(const std::string &path, bool &kept) {
    bool ignored = true;
    Failed f = tree_.Ignored(path, ignored);
    kept = !ignored;
    return f;
  }

  const std::string &top_;
  WorkTree &tree_;
  Index &index_;
  DirectoryFiles &found_;
};

// Walks the directory top + path (path empty or ending in '/'): the files
// the rules take go to `files`, relative to the top.  Each directory's
// names are read whole before any is entered, so that one descriptor is
// open at a time.
Failed Walk(const std::string &top, const std::string &path, Rules &rules, std::vector<std::string> &files) {
  std::string at = top + path;
  DIR *d = opendir(at.c_str());
  std::string what = at.size() > 1 ? at.substr(0, at.size() - 1) : at;  // named without its last '/'
  if (!d) return Failure{what, std::strerror(errno)};
  std::vector<std::pair<std::string, unsigned char>> entries;
  errno = 0;
  for (dirent *e; (e = readdir(d)); errno = 0)
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) entries.push_back({e->d_name, e->d_type});
  int err = errno;
  closedir(d);
  if (err) return Failure{what, std::strerror(err)};
  for (const auto &[name, type] : entries) {
    std::string under = path + name;
    Kind kind = KindOf(top + under, type);
    if (kind == Kind::kNone) continue;
    bool kept;
    Failed refused = kind == Kind::kDirectory ? rules.Enters(under, name, kept) : rules.Lists(under, name, kept);
    if (refused) return Failure{top + under, refused->why};
    if (kept && kind == Kind::kFile) files.push_back(under);
    if (kept && kind == Kind::kDirectory)
      if (Failed f = Walk(top, under + "/", rules, files)) return f;
  }
  return {};
}

// What of the index the walk did not find: a submodule and a file the
// work tree no longer has are told; a file under a directory that the
// ignore rules leave out is taken all the same, as the index holds it.
void AddUnfound(const std::string &top, const Index &index, std::vector<std::string> &files, DirectoryFiles &found) {
  for (const auto &[path, entry] : index) {
    if (entry.found) continue;
    struct stat st;
    int err = entry.mode == kSubmodule || lstat((top + path).c_str(), &st) == 0 ? 0 : errno;
    if (entry.mode == kSubmodule)
      found.left_out.push_back({top + path, "a submodule"});
    else if (err == ENOENT || err == ENOTDIR)
      found.left_out.push_back({top + path, "not in the work tree"});
    else if (err || KindOf(top + path, IFTODT(st.st_mode)) == Kind::kFile)
      files.push_back(path);  // what cannot be looked at is told as it is opened
  }
}

// Whether a repository's work tree may hold `dir`: a ".git" in it or in
// a directory above it.  Without one none does, and the git library is
// not loaded.
bool GitAbove(const std::string &dir) {
  char real[PATH_MAX];
  if (!realpath(dir.c_str(), real)) return true;  // the library tells why
  for (std::string at = real;;) {
    if (access((at + (at == "/" ? ".git" : "/.git")).c_str(), F_OK) == 0) return true;
    if (at == "/") return false;
    at.resize(std::max<size_t>(at.rfind('/'), 1));
  }
}

}  // namespace

Failed FilesUnder(const std::string &dir, DirectoryFiles &found) {
  const std::string top = dir.ends_with('/') ? dir : dir + "/";
  std::vector<std::string> files;
  WorkTree tree;
  if (Failed f = GitAbove(dir) ? tree.Open(dir) : Failed()) return Failure{dir, f->why};
  if (tree.Held()) {
    Index index;
    if (Failed f = tree.Index([&](const char *path, unsigned mode) { index.emplace(path, Indexed{mode}); }))
      return Failure{dir, f->why};
    WorkTreeRules rules(top, tree, index, found);
    if (Failed f = Walk(top, "", rules, files)) return f;
    AddUnfound(top, index, files, found);
  } else {
    PlainRules rules;
    if (Failed f = Walk(top, "", rules, files)) return f;
  }
  std::sort(files.begin(), files.end());
  for (const std::string &f : files) found.files.push_back(top + f);
  std::sort(found.left_out.begin(), found.left_out.end());
  return {};
}
