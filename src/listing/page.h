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
  // What a listing's file line shows on every page: its path and the
  // header string as shown, and their columns; and the header block as
  // written for page numbers of `digits` digits (the blanks before
  // "Page: " depend on them), the bytes before its page number and after.
  struct FileLine {
    std::string path, header;
    long path_cols = 0, header_cols = 0;
    size_t digits = 0;
    std::string before, after;
  };

  // Composes into `document`, whose stream it writes.
  Composer(const Layout &layout, Document &document)
      : layout_(layout), document_(document), out_(document.out()), records_(layout, out_),
        copied_(Copied(layout)), bar_(RuleOf(layout)) {}

  // The whole listing of `input`, whose path the header blocks show, as
  // the document's next pages; returns the number of records listed.
  long PutListing(const std::string &path, InStream &input);
  // The records of `input` and the pages of its listing, as PutListing
  // would compose them, without writing more than the records whose lines
  // cannot be told from their bytes; returns the number of records.
  long CountListing(InStream &input, long &pages);

  void PutTopMargin();
  void PutHeaderBlock(const std::string &path, long page) {
    FileLine line = FileLineOf(path);
    PutHeaderBlock(line, page);
  }
  void PutBar();  // the rule line under every header block and at every page end

 private:
  FileLine FileLineOf(const std::string &path) const;
  static bool Copied(const Layout &layout);
  static std::string RuleOf(const Layout &layout);
  void PutHeaderBlock(FileLine &line, long page);
  void PadPage(long &count);

  const Layout &layout_;
  Document &document_;
  OutStream &out_;
  RecordFormatter records_;
  // Whether header blocks and rules are made once and copied (Copied);
  // the rule line so made.
  const bool copied_;
  const std::string bar_;
};

#endif
