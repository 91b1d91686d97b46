// Whether a file is a listing of this tool, which a derived listing path
// may replace.
#ifndef QLNCL_LISTING_KIND_H
#define QLNCL_LISTING_KIND_H

// Whether the open regular file `fd` is a listing: a text whose first
// line, after the empty lines of a top margin and the blanks of a left
// margin (within its first 64 KiB), begins "File: "; or a PDF document
// whose document information says it was created by qlncl.
bool IsListing(int fd);

#endif
