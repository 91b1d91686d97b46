// The git module's interface: a module of its own (qlncl-git.so) that the
// front end loads only when a directory is to be listed, so that a run of
// files never loads the git library.  It answers what the repository
// holding a directory tracks and ignores; the walk itself is the
// program's (tree/files.h).
#ifndef QLNCL_TREE_ABI_H
#define QLNCL_TREE_ABI_H

#include <cstddef>

#include "io/module_entry.h"

extern "C" {

// The work tree that holds the directory `dir`, open; null with `why`
// empty when no work tree holds it (or it lies inside a git directory),
// null with the reason when the repository cannot be read.
QLNCL_ENTRY void *qlncl_git_open(const char *dir, char *why, size_t size);
// Calls `take` once for each path of the index under the directory,
// relative to it, with its mode (0100644, 0100755, 0120000 a link,
// 0160000 a submodule), in the index's order; 0, or -1 with the reason.
QLNCL_ENTRY int qlncl_git_index(void *tree, void (*take)(void *to, const char *path, unsigned mode), void *to,
                                char *why, size_t size);
// Whether the ignore rules leave out `path` (relative to the directory;
// with a '/' at its end for a directory): 1 or 0, or -1 with the reason.
QLNCL_ENTRY int qlncl_git_ignored(void *tree, const char *path, char *why, size_t size);
// Frees the work tree.
QLNCL_ENTRY void qlncl_git_close(void *tree);

}

// The entry points as the loader takes them, checked against the
// declarations above.
using GitOpen = decltype(&qlncl_git_open);
using GitIndex = decltype(&qlncl_git_index);
using GitIgnored = decltype(&qlncl_git_ignored);
using GitClose = decltype(&qlncl_git_close);

#endif
