// The files a directory stands for.  Inside a git work tree, those the
// repository tracks or would: the files of its index, and the untracked
// ones its ignore rules do not leave out.  Elsewhere, every file whose
// name, and every directory's on the way to it, does not begin with '.'.
// Either way only regular files and links to them are taken, and a link
// to a directory is never followed.
#ifndef QLNCL_TREE_FILES_H
#define QLNCL_TREE_FILES_H

#include <string>
#include <utility>
#include <vector>

#include "io/failure.h"

struct DirectoryFiles {
  // Each named as the directory was, a '/', then its path under it; in
  // order of that path, bytes compared.
  std::vector<std::string> files;
  // What is not listed and is told, named alike with the reason: a
  // submodule, another repository within, a file of the index that the
  // work tree lacks.
  std::vector<std::pair<std::string, std::string>> left_out;
};

// The files under the directory `dir`; what failed and why when a
// directory under it or the repository cannot be read.
Failed FilesUnder(const std::string &dir, DirectoryFiles &found);

#endif
