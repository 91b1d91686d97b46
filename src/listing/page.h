// Page composer: the input's records into the listing's pages.
#ifndef QLNCL_PAGE_H
#define QLNCL_PAGE_H

#include <string>
#include <string_view>

#include "io/stream.h"
#include "listing/document.h"
#include "listing/layout.h"
#include "listing/record.h"

// The blanks of a file line whose left part (margin, "File: ", path)
// takes `left` columns: `indent` before a header string of `h` columns,
// `fill` after it, so that "Page: " and a page number of `digits` end
// at column lm_length + ln_length; a fill below 1 when that leaves no room.
struct HeaderSpacing {
  long indent, fill;
};
HeaderSpacing HeaderSpaces(const Layout &layout, long left, long h, long digits);

class Composer {
 public:
  // Composes into `document`, whose stream it writes.
  Composer(const Layout &layout, Document &document)
      : layout_(layout), document_(document), out_(document.out()), records_(layout, out_) {}

  // The whole listing of `input`, whose path the header blocks show, as
  // the document's next pages; returns the number of records listed.
  long PutListing(const std::string &path, InStream &input);
  // The records of `input` and the pages of its listing, as PutListing
  // would compose them, without writing more than the records whose lines
  // cannot be told from their bytes; returns the number of records.
  long CountListing(InStream &input, long &pages);

  void PutTopMargin();
  void PutHeaderBlock(const std::string &path, long page) { PutHeaderBlock(FileLineOf(path), page); }
  void PutBar();  // the rule line under every header block and at every page end

 private:
  // What a listing's file line shows on every page: its path and the
  // header string as shown, and their columns.
  struct FileLine {
    std::string path, header;
    long path_cols, header_cols;
  };
  FileLine FileLineOf(const std::string &path) const;
  void PutHeaderBlock(const FileLine &line, long page);
  void PutMargin();
  void PadPage(long &count);

  const Layout &layout_;
  Document &document_;
  OutStream &out_;
  RecordFormatter records_;
};

#endif
