// The document's outline (its bookmarks): a tree of the listings' paths,
// a directory an entry over the entries of what lies in it, in the order
// the listings come ("src/" > "cli/" > "options.cpp"); each entry opens
// at the first sheet of its first listing.
#ifndef QLNCL_PDF_OUTLINE_H
#define QLNCL_PDF_OUTLINE_H

#include <deque>
#include <string>
#include <vector>

#include "pdf/pdf_file.h"

class Outline {
 public:
  // The listing `path` (UTF-8, any bytes; a control character shown as
  // '?', as the console shows it) begins on sheet `sheet`, from 0.
  void Add(const std::string &path, long sheet);
  bool Empty() const { return entries_.empty(); }
  // Writes the outline, its entries pointing to the page objects of
  // `sheets`; the number of its root.
  int Write(PdfFile &file, const std::deque<int> &sheets) const;

 private:
  struct Entry {
    std::string title;
    long sheet;
    int parent;            // -1: the root
    std::vector<int> kids;
    bool directory;
  };
  long Count(int entry) const;

  std::vector<Entry> entries_;
  std::vector<int> top_;   // the root's entries
  std::vector<int> open_;  // the directories of the last path, outermost first
};

#endif
