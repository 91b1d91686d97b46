// The git work tree that holds a directory, as the program sees it
// through the git module (tree/abi.h), loaded on first use.
#ifndef QLNCL_TREE_WORK_TREE_H
#define QLNCL_TREE_WORK_TREE_H

#include <functional>
#include <string>

#include "io/failure.h"
#include "tree/abi.h"

class WorkTree {
 public:
  WorkTree() = default;
  WorkTree(const WorkTree &) = delete;
  WorkTree &operator=(const WorkTree &) = delete;
  ~WorkTree();

  // Opens the work tree that holds `dir`; what went wrong (a why) when
  // the module or the repository cannot be read.  Held() tells whether
  // one holds it.
  Failed Open(const std::string &dir);
  bool Held() const { return tree_ != nullptr; }

  // Each path of the index under the directory, relative to it, with its
  // mode; what went wrong (a why).
  Failed Index(const std::function<void(const char *path, unsigned mode)> &each);
  // Whether the ignore rules leave out `path` (a directory's ends in
  // '/'), into `ignored`; what went wrong (a why).
  Failed Ignored(const std::string &path, bool &ignored);

 private:
  GitIndex index_ = nullptr;
  GitIgnored ignored_ = nullptr;
  GitClose close_ = nullptr;
  void *tree_ = nullptr;
};

#endif
