// The git module: the repository that holds a directory, through libgit2,
// as tree/abi.h describes.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <git2.h>
#include <string>

#include "tree/abi.h"

namespace {

struct WorkTree {
  git_repository *repo;
  std::string under;  // the directory, relative to the work tree: empty, or ending in '/'
};

void Tell(char *why, size_t size, const char *reason) { std::snprintf(why, size, "%s", reason); }

// The git library's reason for the last failure.
void TellLast(char *why, size_t size) {
  const git_error *e = git_error_last();
  Tell(why, size, e && e->message ? e->message : "the git library failed");
}

bool StartsWith(const std::string &s, const char *prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

}  // namespace

extern "C" {

void *qlncl_git_open(const char *dir, char *why, size_t size) {
  why[0] = '\0';
  char real[PATH_MAX];
  if (!realpath(dir, real)) return Tell(why, size, std::strerror(errno)), nullptr;
  std::string path = real;
  if (path.back() != '/') path += '/';
  // Set up at the first open, never shut down: a set-up reads every
  // certificate of the system, for a network the tool never uses.
  git_libgit2_init();
  git_repository *repo = nullptr;
  int err = git_repository_open_ext(&repo, real, 0, nullptr);
  if (err < 0) {
    if (err != GIT_ENOTFOUND) TellLast(why, size);
    return nullptr;
  }
  const char *work = git_repository_workdir(repo);  // both end in '/'
  const char *git_dir = git_repository_path(repo);
  if (!work || !StartsWith(path, work) || StartsWith(path, git_dir)) {
    git_repository_free(repo);
    return nullptr;
  }
  return new WorkTree{repo, path.substr(std::strlen(work))};
}

int qlncl_git_index(void *tree, void (*take)(void *to, const char *path, unsigned mode), void *to, char *why,
                    size_t size) {
  const WorkTree &t = *static_cast<WorkTree *>(tree);
  git_index *index = nullptr;
  if (git_repository_index(&index, t.repo) < 0) return TellLast(why, size), -1;
  size_t at = 0;
  const char *last = "";
  if (git_index_find_prefix(&at, index, t.under.c_str()) == 0) {
    for (size_t n = git_index_entrycount(index); at < n; at++) {
      const git_index_entry *e = git_index_get_byindex(index, at);
      if (std::strncmp(e->path, t.under.c_str(), t.under.size()) != 0) break;
      if (std::strcmp(e->path, last) == 0) continue;  // the stages of a conflict: one path
      take(to, e->path + t.under.size(), e->mode);
      last = e->path;
    }
  }
  git_index_free(index);
  return 0;
}

int qlncl_git_ignored(void *tree, const char *path, char *why, size_t size) {
  const WorkTree &t = *static_cast<WorkTree *>(tree);
  int ignored = 0;
  if (git_ignore_path_is_ignored(&ignored, t.repo, (t.under + path).c_str()) < 0) return TellLast(why, size), -1;
  return ignored != 0;
}

void qlncl_git_close(void *tree) {
  WorkTree *t = static_cast<WorkTree *>(tree);
  git_repository_free(t->repo);
  delete t;
}

}
