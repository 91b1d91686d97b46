// Reads a listing back: checks its page structure against the layout
// settings and returns the text of its records, so that a listing can be
// compared with the lines of the input it was made from.
#ifndef QLNCL_TESTS_UNLIST_H
#define QLNCL_TESTS_UNLIST_H

#include <set>
#include <string>
#include <vector>

struct ListingShape {
  int line_length = 80, page_length = 60, left_margin = 0, top_margin = 0;
  std::string header, path;
  int tabs = 0;             // --tabs
  std::set<long> feeds = {};  // numbers of the lines that hold a form feed: each ends its page unless it is the page's first
};

// The records of `listing`; an empty `error` when it is well formed.
std::vector<std::string> Unlist(const std::string &listing, const ListingShape &shape, std::string &error);

// The lines of an input as the listing must show them: split at LF, a CR
// before the LF dropped, a last line without LF kept, form feeds dropped,
// and with tabs > 0 every tab expanded to the next multiple of tabs columns.
std::vector<std::string> InputLines(const std::string &input, int tabs = 0);

// The numbers of the input's lines that hold a form feed.
std::set<long> FeedLines(const std::string &input);

#endif
