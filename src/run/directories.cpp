#include "run/directories.h"

#include <sys/stat.h>

#include "tree/files.h"

namespace {

// Whether `path` is the document this run writes: a document written into
// the tree it lists is found there by the next run's walk.
bool IsTheDocument(const std::string &path, const struct stat &document) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_dev == document.st_dev && st.st_ino == document.st_ino;
}

}  // namespace

bool ListDirectories(Command &c, Console &console) {
  struct stat document;
  bool has_document = c.output && std::string(c.output) != "-" && stat(c.output, &document) == 0;
  std::vector<std::string> paths;
  for (std::string &path : c.paths) {
    struct stat st;
    if (path == "-" || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      paths.push_back(std::move(path));
      continue;
    }
    DirectoryFiles found;
    if (Failed f = FilesUnder(path, found)) return console.Fail(*f);
    for (const auto &[name, reason] : found.left_out)
      if (!c.quiet) console.Fail(name, reason + ", left out");
    if (found.files.empty() && !c.quiet) console.Fail(path, "holds no file to list");
    for (std::string &file : found.files) {
      if (has_document && IsTheDocument(file, document)) {
        if (!c.quiet) console.Fail(file, "the document this run writes, left out");
        continue;
      }
      paths.push_back(std::move(file));
    }
    c.walked = true;
  }
  c.paths = std::move(paths);
  return !c.paths.empty() || console.Fail("", "no file to list");
}
