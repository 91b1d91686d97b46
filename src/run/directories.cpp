#include "run/directories.h"

#include <sys/stat.h>

#include "tree/files.h"

bool ListDirectories(Command &c, Console &console) {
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
    paths.insert(paths.end(), std::make_move_iterator(found.files.begin()), std::make_move_iterator(found.files.end()));
    c.walked = true;
  }
  c.paths = std::move(paths);
  return !c.paths.empty() || console.Fail("", "no file to list");
}
