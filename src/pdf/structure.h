// The document around the sheets: its catalog, the tree of its pages,
// the outline (bookmarks), the page labels and its metadata.
#ifndef QLNCL_PDF_STRUCTURE_H
#define QLNCL_PDF_STRUCTURE_H

#include <deque>
#include <string>
#include <vector>

#include "pdf/outline.h"
#include "pdf/pdf_file.h"

class DocumentStructure {
 public:
  // Reserves the objects every page points to, in `file`.
  void Start(PdfFile &file);
  int Pages() const { return pages_; }
  // The node of the page tree that the last sheet's page belongs to.
  int ParentOfLast() const { return group_object_; }
  int Resources() const { return resources_; }
  int LastSheet() const { return sheets_.back(); }
  int SheetObject(long sheet) const { return sheets_[size_t(sheet)]; }
  // The next sheet is object `page`, labelled with the document's page
  // number `label` (0: unlabelled).  The pages go in nodes of the tree of
  // kGroup each, each node written once full, so that no list of all
  // pages is held.
  void AddSheet(PdfFile &file, int page, long label);
  // The listing `path` begins on sheet `sheet`, from 0 (pdf/outline.h).
  void AddBookmark(const std::string &title, long sheet);
  // Writes the pages, the outline, the labels, the resources (`fonts`,
  // the entries of the font dictionary, and `forms`, of the forms'), the
  // metadata and the catalog, and ends the file; 0 or an errno.
  int Finish(PdfFile &file, double width, double height, const std::string &fonts, const std::string &forms,
             const std::string &title, const std::string &date);

 private:
  struct Range {  // of sheets labelled alike, from sheet `first`
    long first, label;
    bool same;  // each the same label, else counting up from it
  };

  void WriteGroup(PdfFile &file);

  static constexpr size_t kGroup = 256;
  int pages_ = 0, resources_ = 0;
  std::deque<int> sheets_;  // their page objects
  std::vector<int> group_;  // the pages of the node being filled
  int group_object_ = 0;    // its object
  std::vector<int> groups_;  // the nodes
  std::vector<Range> labels_;
  long last_label_ = 0;
  bool labelled_ = false;
  Outline outline_;
};

#endif
