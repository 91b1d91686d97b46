/*
 * Collects the page objects, labels and bookmarks as sheets are added, and writes the objects
 * around them. Start must come first: it reserves the numbers of the page tree's root and the
 * shared resources, which pages can refer to long before Finish writes them. Full nodes of the
 * tree go out as sheets arrive; Finish writes the rest and ends the file.
 */
#include "pdf/structure.h"

#include "pdf/syntax.h"

namespace {

}  // namespace

void DocumentStructure::Start(PdfFile &file) {
  pages_ = file.Reserve();
  resources_ = file.Reserve();
}

// A sheet's label is the document's number of the page it begins with,
// or continues: a range of the tree counts up from its first label, or
// gives every sheet of it one label (the sheets a long page takes).
void DocumentStructure::AddSheet(PdfFile &file, int page, long label) {
  long sheet = long(sheets_.size());
  sheets_.push_back(page);
  // A full node waits for the next sheet: the 257th writes the first node and reserves the second.
  if (group_.size() == kGroup) WriteGroup(file);
  if (group_.empty()) group_object_ = file.Reserve(), groups_.push_back(group_object_);
  group_.push_back(page);
  if (label > 0) labelled_ = true;
  if (label <= 0) label = last_label_ + 1;
  // Labels 1, 2, 3, 3, 3, 4 give three ranges: from sheet 0 counting up from 1, from sheet 3 the
  // same label 3, and from sheet 5 counting up from 4. At sheet 3 the first range would need 1 + 3
  // - 0 = 4, so a new one begins.
  bool follows = !labels_.empty() && (labels_.back().same ? label == labels_.back().label
                                                          : label == labels_.back().label + sheet - labels_.back().first);
  if (!follows) labels_.push_back({sheet, label, sheet > 0 && label == last_label_});
  last_label_ = label;
}

void DocumentStructure::AddBookmark(const std::string &path, long sheet) { outline_.Add(path, sheet); }

void DocumentStructure::WriteGroup(PdfFile &file) {
  std::string kids;
  for (int n : group_) kids += ObjectRef(n) + " ";
  file.Object(group_object_, "<< /Type /Pages /Parent " + ObjectRef(pages_) + " /Kids [" + kids + "] /Count " +
                                 std::to_string(group_.size()) + " >>");
  group_.clear();
}

int DocumentStructure::Finish(PdfFile &file, double width, double height, const std::string &fonts,
                              const std::string &forms, const std::string &title, const std::string &date) {
  if (!group_.empty()) WriteGroup(file);
  std::string kids;
  for (int n : groups_) kids += ObjectRef(n) + " ";
  // The size and the resources stand on the root, from which every page inherits what it does not
  // set itself.
  std::string pages = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sheets_.size()) +
                      " /MediaBox [0 0 ";
  AppendNumber(pages, width, 6);
  pages += ' ';
  AppendNumber(pages, height, 6);
  pages += "] /Resources " + ObjectRef(resources_) + " >>";
  file.Object(pages_, pages);
  file.Object(resources_, "<< /Font << " + fonts + ">> /XObject << " + forms + ">> >>");

  int root = file.Reserve(), info = file.Reserve();
  std::string catalog = "<< /Type /Catalog /Pages " + ObjectRef(pages_);
  if (!outline_.Empty() && !sheets_.empty())
    catalog += " /Outlines " + ObjectRef(outline_.Write(file, sheets_)) + " /PageMode /UseOutlines";
  if (labelled_) {
    catalog += " /PageLabels << /Nums [";
    for (const Range &r : labels_) {
      // A range of one label has only a prefix and no numbering style, so its sheets all show that
      // text; the others count in decimal from /St.
      catalog += std::to_string(r.first) + (r.same ? " << /P " : " << /S /D /St ");
      if (r.same) AppendLiteral(catalog, std::to_string(r.label));
      else AppendInt(catalog, r.label);
      catalog += " >> ";
    }
    catalog += "] >>";
  }
  file.Object(root, catalog + " >>");
  std::string meta = "<< /Title ";
  AppendText(meta, title);
  meta += " /Creator (qlncl) /Producer (qlncl)";
  if (!date.empty()) meta += " /CreationDate (" + date + ")";
  file.PlainObject(info, meta + " >>");  // in the clear, so that a document of qlncl's is known by its Creator
  return file.Finish(root, info);
}
