#include "tree/work_tree.h"

#include <dlfcn.h>

#include "io/module.h"

WorkTree::~WorkTree() {
  if (tree_) close_(tree_);
}

bool WorkTree::Open(const std::string &dir, std::string &why) {
  void *lib = LoadModule("qlncl-git.so", why);
  if (!lib) return why = "the git module: " + why, false;
  auto open = reinterpret_cast<GitOpen>(dlsym(lib, "qlncl_git_open"));
  index_ = reinterpret_cast<GitIndex>(dlsym(lib, "qlncl_git_index"));
  ignored_ = reinterpret_cast<GitIgnored>(dlsym(lib, "qlncl_git_ignored"));
  close_ = reinterpret_cast<GitClose>(dlsym(lib, "qlncl_git_close"));
  if (!open || !index_ || !ignored_ || !close_) return why = "the git module is not this qlncl's", false;
  char reason[512];
  tree_ = open(dir.c_str(), reason, sizeof reason);
  if (!tree_ && reason[0]) return why = reason, false;
  return true;
}

bool WorkTree::Index(const std::function<void(const char *path, unsigned mode)> &take, std::string &why) {
  char reason[512];
  auto each = [](void *to, const char *path, unsigned mode) {
    (*static_cast<const std::function<void(const char *, unsigned)> *>(to))(path, mode);
  };
  if (index_(tree_, each, const_cast<void *>(static_cast<const void *>(&take)), reason, sizeof reason) < 0)
    return why = reason, false;
  return true;
}

int WorkTree::Ignored(const std::string &path, std::string &why) {
  char reason[512];
  int r = ignored_(tree_, path.c_str(), reason, sizeof reason);
  if (r < 0) why = reason;
  return r;
}
