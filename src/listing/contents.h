// The contents listing of a document of several listings: a row a file
// with its path, lines, listing pages and the page of the document where
// it starts, the numbers right-aligned in columns.
#ifndef QLNCL_CONTENTS_H
#define QLNCL_CONTENTS_H

#include <string>
#include <vector>

struct ContentsRow {
  std::string path;
  long lines, pages, start;
};

// The text to list as the contents, each row of it fitted to one output
// line of `wrap_width` columns (Layout::wrap_width): a path too wide for
// its column stands on a line of its own, its numbers on the next.
std::string ContentsText(const std::vector<ContentsRow> &rows, long wrap_width);

#endif
