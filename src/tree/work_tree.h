// The git work tree that holds a directory, as the program sees it
// through the git module (tree/abi.h), loaded on first use.
#ifndef QLNCL_TREE_WORK_TREE_H
#define QLNCL_TREE_WORK_TREE_H

#include <functional>
#include <string>

#include "tree/abi.h"

class WorkTree {
 public:
  WorkTree() = default;
  WorkTree(const WorkTree &) = delete;
  WorkTree &operator=(const WorkTree &) = delete;
  ~WorkTree();

  // Opens the work tree that holds `dir`; false with the reason when the
  // module or the repository cannot be read.  Held() tells whether one
  // holds it.
  bool Open(const std::string &dir, std::string &why);
  bool Held() const { return tree_ != nullptr; }

  // Each path of the index under the directory, relative to it, with its
  // mode; false with the reason.
  bool Index(const std::function<void(const char *path, unsigned mode)> &take, std::string &why);
  // Whether the ignore rules leave out `path` (a directory's ends in
  // '/'): 1 or 0, or -1 with the reason.
  int Ignored(const std::string &path, std::string &why);

 private:
  GitIndex index_ = nullptr;
  GitIgnored ignored_ = nullptr;
  GitClose close_ = nullptr;
  void *tree_ = nullptr;
};

#endif
