#include "run/directories.h"

#include <sys/stat.h>

#include "tree/files.h"

bool ListDirectories(Command &c, Console &console, std::vector<Input> &inputs) {
  struct stat document;
  bool has_document = c.output && std::string(c.output) != "-" && stat(c.output, &document) == 0;
  std::vector<std::string> paths;
  for (std::string &path : c.paths) {
    Input named(path);
    named.looked = path != "-" && stat(path.c_str(), &named.st) == 0;
    if (!named.looked || !S_ISDIR(named.st.st_mode)) {
      inputs.push_back(std::move(named));
      paths.push_back(std::move(path));
      continue;
    }
    DirectoryFiles found;
    if (Failed f = FilesUnder(path, found)) return console.Fail(*f);
    for (const auto &[name, reason] : found.left_out)
      if (!c.quiet) console.Fail(name, reason + ", left out");
    if (found.files.empty() && !c.quiet) console.Fail(path, "holds no file to list");
    for (std::string &file : found.files) {
      // a document written into the tree it lists is found there by the next run's walk
      Input in(file);
      in.looked = has_document && stat(file.c_str(), &in.st) == 0;
      if (in.looked && SameFile(in.st, document)) {
        if (!c.quiet) console.Fail(file, "the document this run writes, left out");
        continue;
      }
      inputs.push_back(std::move(in));
      paths.push_back(std::move(file));
    }
    c.walked = true;
  }
  c.paths = std::move(paths);
  return !c.paths.empty() || console.Fail("", "no file to list");
}
