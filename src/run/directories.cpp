#include "run/directories.h"

#include <algorithm>
#include <sys/stat.h>

#include "tree/files.h"

namespace {

// Room in `inputs` for `more` beyond those it holds, doubling at least
// where it grows, so that many directories do not move it each time.
void MakeRoom(std::vector<Input> &inputs, size_t more) {
  size_t wanted = inputs.size() + more;
  if (wanted > inputs.capacity()) inputs.reserve(std::max(wanted, 2 * inputs.capacity()));
}

}  // namespace

bool ListDirectories(Command &c, Console &console, std::vector<Input> &inputs) {
  struct stat document;
  bool has_document = c.output && std::string(c.output) != "-" && stat(c.output, &document) == 0;
  bool walked = false;
  inputs.reserve(inputs.size() + c.paths.size());
  for (size_t i = 0; i < c.paths.size(); i++) {
    std::string &path = c.paths[i];
    struct stat st;
    bool looked = path != "-" && stat(path.c_str(), &st) == 0;
    if (!looked || !S_ISDIR(st.st_mode)) {
      Input &named = inputs.emplace_back(std::move(path));
      named.looked = looked;
      if (looked) named.look = FileLook(st);
      continue;
    }
    DirectoryFiles found;
    if (Failed f = FilesUnder(path, found)) return console.Fail(*f);
    for (const auto &[name, reason] : found.left_out)
      if (!c.quiet) console.Fail(name, reason + ", left out");
    if (found.files.empty() && !c.quiet) console.Fail(path, "holds no file to list");
    MakeRoom(inputs, found.files.size() + c.paths.size() - i - 1);
    for (std::string &file : found.files) {
      // a document written into the tree it lists is found there by the next run's walk
      bool looked = has_document && stat(file.c_str(), &st) == 0;
      if (looked && SameFile(st, document)) {
        if (!c.quiet) console.Fail(file, "the document this run writes, left out");
        continue;
      }
      Input &in = inputs.emplace_back(std::move(file));
      in.looked = looked;
      if (looked) in.look = FileLook(st);
    }
    walked = true;
  }
  std::vector<std::string>().swap(c.paths);  // each is an input's now
  c.several = inputs.size() > 1 || walked;
  return !inputs.empty() || console.Fail("", "no file to list");
}
