#include "tree/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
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

// What a walk enters and takes: each answers 1 or 0 for a path under the
// top (its name last), or -1 with `why` set.
class Rules {
 public:
  virtual ~Rules() = default;
  virtual int Enter(const std::string &path, const std::string &name) = 0;
  virtual int Take(const std::string &path, const std::string &name) = 0;
  std::string why;
};

// Outside a work tree: every name but a hidden one.
class PlainRules : public Rules {
 public:
  int Enter(const std::string &, const std::string &name) override { return name[0] != '.'; }
  int Take(const std::string &, const std::string &name) override { return name[0] != '.'; }
};

// Inside one: the files the index lacks and the ignore rules keep; never
// a git directory, a submodule, nor another repository, which is told.
class WorkTreeRules : public Rules {
 public:
  WorkTreeRules(const std::string &top, WorkTree &tree, const std::unordered_map<std::string, unsigned> &indexed,
                DirectoryFiles &found)
      : top_(top), tree_(tree), indexed_(indexed), found_(found) {}

  int Enter(const std::string &path, const std::string &name) override {
    auto at = indexed_.find(path);
    if (name == ".git" || (at != indexed_.end() && at->second == kSubmodule)) return 0;  // told from the index
    struct stat st;
    if (lstat((top_ + path + "/.git").c_str(), &st) == 0) {
      found_.left_out.push_back({top_ + path, "another repository"});
      return 0;
    }
    return Kept(path + "/");
  }
  int Take(const std::string &path, const std::string &name) override {
    return name == ".git" || indexed_.contains(path) ? 0 : Kept(path);
  }

 private:
  int Kept(const std::string &path) {
    int ignored = tree_.Ignored(path, why);
    return ignored < 0 ? -1 : !ignored;
  }

  const std::string &top_;
  WorkTree &tree_;
  const std::unordered_map<std::string, unsigned> &indexed_;
  DirectoryFiles &found_;
};

// Walks the directory top + path (path empty or ending in '/'): the files
// the rules take go to `files`, relative to the top.  Each directory's
// names are read whole before any is entered, so that one descriptor is
// open at a time.
bool Walk(const std::string &top, const std::string &path, Rules &rules, std::vector<std::string> &files,
          std::string &what, std::string &why) {
  std::string at = top + path;
  DIR *d = opendir(at.c_str());
  what = at.size() > 1 ? at.substr(0, at.size() - 1) : at;  // named without its last '/'
  if (!d) return why = std::strerror(errno), false;
  std::vector<std::pair<std::string, unsigned char>> entries;
  errno = 0;
  for (dirent *e; (e = readdir(d)); errno = 0)
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) entries.push_back({e->d_name, e->d_type});
  int err = errno;
  closedir(d);
  if (err) return why = std::strerror(err), false;
  for (const auto &[name, type] : entries) {
    std::string under = path + name;
    Kind kind = KindOf(top + under, type);
    if (kind == Kind::kNone) continue;
    int kept = kind == Kind::kDirectory ? rules.Enter(under, name) : rules.Take(under, name);
    if (kept < 0) return what = top + under, why = rules.why, false;
    if (kept && kind == Kind::kFile) files.push_back(under);
    if (kept && kind == Kind::kDirectory && !Walk(top, under + "/", rules, files, what, why)) return false;
  }
  return true;
}

// The files of the index under the top, and what of it is told: a
// submodule, or a file the work tree no longer has.  A path that is a
// directory now is the walk's; a link to anything but a file is passed over.
void TakeIndexed(const std::string &top, const std::unordered_map<std::string, unsigned> &indexed,
                 std::vector<std::string> &files, DirectoryFiles &found) {
  for (const auto &[path, mode] : indexed) {
    struct stat st;
    if (mode == kSubmodule)
      found.left_out.push_back({top + path, "a submodule"});
    else if (lstat((top + path).c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
      found.left_out.push_back({top + path, "not in the work tree"});
    else if (KindOf(top + path, DT_UNKNOWN) == Kind::kFile)
      files.push_back(path);
  }
}

}  // namespace

bool FilesUnder(const std::string &dir, DirectoryFiles &found, std::string &what, std::string &why) {
  const std::string top = dir.ends_with('/') ? dir : dir + "/";
  std::vector<std::string> files;
  WorkTree tree;
  what = dir;
  if (!tree.Open(dir, why)) return false;
  if (tree.Held()) {
    std::unordered_map<std::string, unsigned> indexed;
    if (!tree.Index([&](const char *path, unsigned mode) { indexed.emplace(path, mode); }, why)) return false;
    TakeIndexed(top, indexed, files, found);
    WorkTreeRules rules(top, tree, indexed, found);
    if (!Walk(top, "", rules, files, what, why)) return false;
  } else {
    PlainRules rules;
    if (!Walk(top, "", rules, files, what, why)) return false;
  }
  std::sort(files.begin(), files.end());
  for (const std::string &f : files) found.files.push_back(top + f);
  std::sort(found.left_out.begin(), found.left_out.end());
  return true;
}
