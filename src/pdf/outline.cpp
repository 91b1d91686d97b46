/*
 * Gathers listing paths into a tree of directories and files, then writes it as the PDF's outline.
 * Entries refer to each other by index in entries_, and open_ holds the directories of the path
 * added last, so a directory is shared only between paths added in succession. Write needs at
 * least one Add before it, as it takes the first and last of top_.
 */
#include "pdf/outline.h"

#include <algorithm>

#include "listing/printable.h"
#include "pdf/syntax.h"

namespace {

// The directories of a path, each with its slash ("/usr/" first for an
// absolute path, "./" left out), and its last part.
std::vector<std::string> PartsOf(const std::string &path) {
  // "/usr/lib/a.c" gives "/usr/", "lib/" and "a.c": the lone "/" is passed over, and the part that
  // starts at 1 gets it back.
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t slash; (slash = path.find('/', at)) != std::string::npos; at = slash + 1) {
    if (slash == at && at > 0) continue;  // "//"
    std::string dir = path.substr(at, slash + 1 - at);
    if (dir == "./") continue;
    if (parts.empty() && at == 0 && dir == "/") continue;  // the root, kept with the first directory
    parts.push_back(at == 1 && parts.empty() ? "/" + dir : dir);
  }
  parts.push_back(path.substr(at));
  return parts;
}

}  // namespace

void Outline::Add(const std::string &path, long sheet) {
  std::vector<std::string> parts = PartsOf(Printable(path));
  // Only directories are compared, so a path added twice gets two entries for its file.
  size_t dirs = parts.size() - 1, same = 0;
  while (same < dirs && same < open_.size() && entries_[size_t(open_[same])].title == parts[same]) same++;
  open_.resize(same);
  for (size_t i = 0; i <= dirs; i++) {
    if (i < same) continue;
    int parent = i == 0 ? -1 : open_[i - 1];
    // A new directory takes the sheet of the path that opened it, its first listing.
    entries_.push_back({parts[i], sheet, parent, {}, i < dirs});
    int made = int(entries_.size()) - 1;
    (parent < 0 ? top_ : entries_[size_t(parent)].kids).push_back(made);
    if (i < dirs) open_.push_back(made);
  }
}

// The entries under an open entry, all of them shown.
long Outline::Count(int entry) const {
  long n = 0;
  for (int kid : entries_[size_t(entry)].kids) n += 1 + Count(kid);
  return n;
}

int Outline::Write(PdfFile &file, const std::deque<int> &sheets) const {
  int root = file.Reserve();
  std::vector<int> objects;
  // Every number is reserved before any object is written, since an entry refers to kids and
  // siblings that come later.
  for (size_t i = 0; i < entries_.size(); i++) objects.push_back(file.Reserve());
  auto siblings = [&](int parent) -> const std::vector<int> & {
    return parent < 0 ? top_ : entries_[size_t(parent)].kids;
  };
  for (size_t i = 0; i < entries_.size(); i++) {
    const Entry &e = entries_[i];
    const std::vector<int> &row = siblings(e.parent);
    size_t at = size_t(std::find(row.begin(), row.end(), int(i)) - row.begin());
    std::string s = "<< /Title ";
    AppendText(s, e.title);
    s += " /Parent " + ObjectRef(e.parent < 0 ? root : objects[size_t(e.parent)]);
    if (at > 0) s += " /Prev " + ObjectRef(objects[size_t(row[at - 1])]);
    if (at + 1 < row.size()) s += " /Next " + ObjectRef(objects[size_t(row[at + 1])]);
    if (!e.kids.empty()) {
      s += " /First " + ObjectRef(objects[size_t(e.kids.front())]) + " /Last " + ObjectRef(objects[size_t(e.kids.back())]);
      // A positive count shows the entry unfolded, so it takes in all descendants: a subdirectory
      // with two files adds 3.
      s += " /Count " + std::to_string(Count(int(i)));
    }
    // A sheet past the end goes to the last one; with no sheets this is -1 and the entry gets no
    // destination.
    long sheet = std::min(e.sheet, long(sheets.size()) - 1);
    if (sheet >= 0) s += " /Dest [" + ObjectRef(sheets[size_t(sheet)]) + " /XYZ null null null]";
    file.Object(objects[i], s + " >>");
  }
  long all = 0;
  for (int entry : top_) all += 1 + Count(entry);
  file.Object(root, "<< /Type /Outlines /First " + ObjectRef(objects[size_t(top_.front())]) + " /Last " +
                        ObjectRef(objects[size_t(top_.back())]) + " /Count " + std::to_string(all) + " >>");
  return root;
}
