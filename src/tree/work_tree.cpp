/*
 * Reaches the git library through a module loaded at run time, turning its C results and reason
 * buffers into Failed values; Open has to succeed before Index or Ignored is called, as it finds
 * their entry points.
 */
#include "tree/work_tree.h"

#include "io/module.h"

WorkTree::~WorkTree() {
  if (tree_) close_(tree_);
}

Failed WorkTree::Open(const std::string &dir) {
  void *lib;
  if (Failed f = LoadModule("qlncl-git.so", lib)) return Failure{"", "the git module: " + f->why};
  GitOpen open;
  if (!FindEntry(lib, "qlncl_git_open", open) || !FindEntry(lib, "qlncl_git_index", index_) ||
      !FindEntry(lib, "qlncl_git_ignored", ignored_) || !FindEntry(lib, "qlncl_git_close", close_))
    return Failure{"", "the git module is not this qlncl's"};
  char reason[512];
  // Set only once all four entry points are found, so the destructor has `close_` whenever there
  // is a tree.
  tree_ = open(dir.c_str(), reason, sizeof reason);
  // Null with an empty reason means no work tree holds the directory, which is a success.
  if (!tree_ && reason[0]) return Failure{"", reason};
  return {};
}

Failed WorkTree::Index(const std::function<void(const char *path, unsigned mode)> &each) {
  char reason[512];
  // Captures nothing, so it converts to the plain function pointer the module takes; `each`
  // travels as `to`.
  auto call = [](void *to, const char *path, unsigned mode) {
    (*static_cast<const std::function<void(const char *, unsigned)> *>(to))(path, mode);
  };
  if (index_(tree_, call, const_cast<void *>(static_cast<const void *>(&each)), reason, sizeof reason) < 0)
    return Failure{"", reason};
  return {};
}

Failed WorkTree::Ignored(const std::string &path, bool &ignored) {
  char reason[512];
  int r = ignored_(tree_, path.c_str(), reason, sizeof reason);
  // On failure `ignored` keeps the caller's value.
  if (r < 0) return Failure{"", reason};
  ignored = r;
  return {};
}
