// A document: the pages of one or more listings in a row, numbered
// through, the selected ones kept.
#ifndef QLNCL_DOCUMENT_H
#define QLNCL_DOCUMENT_H

#include <string>
#include <vector>

class OutStream;

// Which pages of a document are kept (--pages): a list of pages and
// ranges, each end counted from the first page (N) or from the last (rN,
// r1 being the last); a range without an end runs to the last page.
// "1-25,r25-" keeps the first and the last 25 pages.  No list keeps all.
class PageSelection {
 public:
  // Null, or why the list is malformed.
  const char *Read(const std::string &list);
  bool Everything() const { return ranges_.empty(); }
  // Whether the page count must be known first: some end counts from the last.
  bool CountsFromTheEnd() const;
  // The pages kept of a document of `pages` (any number when none counts
  // from the end), as ranges of first and last page, in order, each
  // apart from the next: the list merged once, however long.
  std::vector<std::pair<long, long>> Spans(long pages) const;

 private:
  struct End {
    long n;
    bool from_end;
    long At(long pages) const { return from_end ? pages + 1 - n : n; }
  };
  std::vector<std::pair<End, End>> ranges_;
};

// Told where each kept page starts, before any of its bytes are written:
// its number in the document, and the path of its listing when it is the
// first kept page of that listing (null otherwise).  One that takes the
// pages not kept (a writer that styles them, so that a kept page looks as
// it does in the whole document) is told of each of those as -page, with
// the path of the listing that begins on it, and takes their bytes.
class PageMarks {
 public:
  virtual void Mark(long page, const char *listing) = 0;
  virtual bool WantsDroppedPages() const { return false; }

 protected:
  ~PageMarks() = default;
};

class Document {
 public:
  // Pages go to `out`; a selection needs the document's `pages` when it
  // counts from the end.
  explicit Document(OutStream &out, const PageSelection &selection = {}, long pages = 0, PageMarks *marks = nullptr)
      : out_(out), all_(selection.Everything()), spans_(selection.Spans(pages)), marks_(marks) {}

  OutStream &out() { return out_; }
  // The next page begins the listing of `path`.
  void StartListing(const std::string &path);
  // Called before a page's first byte: a kept page follows the kept page
  // before it after one page break; the bytes of a dropped one go nowhere,
  // or to the marks that take them.
  void StartPage();
  // Ends the last page; what a dropped page left is not written.
  void End();
  long pages() const { return page_; }  // started so far
  bool kept() const { return kept_any_; }  // any page

 private:
  bool Keeps(long page);

  OutStream &out_;
  const bool all_;  // no selection
  const std::vector<std::pair<long, long>> spans_;
  size_t span_ = 0;  // the first span that does not end before the page
  PageMarks *const marks_;
  long page_ = 0;
  bool kept_any_ = false, dropping_ = false, listing_marked_ = true, listing_begun_ = true;
  bool ended_ = false;  // the last kept page's break is written
  std::string listing_;
};

#endif
