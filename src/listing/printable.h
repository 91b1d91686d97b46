// A name as the console shows it.
#ifndef QLNCL_LISTING_PRINTABLE_H
#define QLNCL_LISTING_PRINTABLE_H

#include <string>

// Each control character (C0, DEL, C1, or a stray byte that a terminal
// with 8-bit controls takes for one of C1) as '?', as ls does on a
// terminal, every other byte as it is.  The banner, every failure and a
// PDF's bookmarks show names so.
std::string Printable(const std::string &name);

#endif
