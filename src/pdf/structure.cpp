#include "pdf/structure.h"

#include "listing/chars.h"
#include "pdf/syntax.h"

namespace {

std::string Ref(int n) { return std::to_string(n) + " 0 R"; }

// A title as the console shows a name: each control character (C0, DEL,
// C1, or a stray byte a terminal takes for one of C1) as '?'.
std::string Shown(const std::string &title) {
  std::string shown;
  for (size_t i = 0, n; i < title.size(); i += n) {
    int cols;
    n = CharAt(title.data() + i, title.size() - i, cols);
    auto b = [&](size_t k) { return static_cast<unsigned char>(title[i + k]); };
    bool control = n == 1 ? b(0) < 0x20 || b(0) == 0x7F || (b(0) >= 0x80 && b(0) < 0xA0)
                          : n == 2 && b(0) == 0xC2 && b(1) < 0xA0;
    shown.append(control ? "?" : title.substr(i, n));
  }
  return shown;
}

}  // namespace

void DocumentStructure::Start(PdfFile &file) {
  pages_ = file.Reserve();
  resources_ = file.Reserve();
}

// A sheet's label is the document's number of the page it begins with,
// or continues: a range of the tree counts up from its first label, or
// gives every sheet of it one label (the sheets a long page takes).
void DocumentStructure::AddSheet(int page, long label) {
  long sheet = long(sheets_.size());
  sheets_.push_back(page);
  if (label > 0) labelled_ = true;
  if (label <= 0) label = last_label_ + 1;
  bool follows = !labels_.empty() && (labels_.back().same ? label == labels_.back().label
                                                          : label == labels_.back().label + sheet - labels_.back().first);
  if (!follows) labels_.push_back({sheet, label, sheet > 0 && label == last_label_});
  last_label_ = label;
}

void DocumentStructure::AddBookmark(const std::string &title, long sheet) { bookmarks_.push_back({Shown(title), sheet}); }

void DocumentStructure::WriteOutline(PdfFile &file, int root) {
  std::vector<int> items;
  for (size_t i = 0; i < bookmarks_.size(); i++) items.push_back(file.Reserve());
  for (size_t i = 0; i < bookmarks_.size(); i++) {
    const Bookmark &b = bookmarks_[i];
    std::string s = "<< /Title ";
    AppendText(s, b.title);
    s += " /Parent " + Ref(root);
    if (i > 0) s += " /Prev " + Ref(items[i - 1]);
    if (i + 1 < items.size()) s += " /Next " + Ref(items[i + 1]);
    long sheet = std::min(b.sheet, long(sheets_.size()) - 1);
    if (sheet >= 0) s += " /Dest [" + Ref(sheets_[size_t(sheet)]) + " /XYZ null null null]";
    s += " >>";
    file.Object(items[i], s);
  }
  file.Object(root, "<< /Type /Outlines /First " + Ref(items.front()) + " /Last " + Ref(items.back()) +
                        " /Count " + std::to_string(items.size()) + " >>");
}

int DocumentStructure::Finish(PdfFile &file, double width, double height, const std::string &fonts,
                              const std::string &title, const std::string &date) {
  std::string kids;
  kids.reserve(sheets_.size() * 10);
  for (int n : sheets_) kids += Ref(n) + " ";
  std::string pages = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sheets_.size()) +
                      " /MediaBox [0 0 ";
  AppendNumber(pages, width, 6);
  pages += ' ';
  AppendNumber(pages, height, 6);
  pages += "] /Resources " + Ref(resources_) + " >>";
  file.Object(pages_, pages);
  file.Object(resources_, "<< /Font << " + fonts + ">> >>");

  int root = file.Reserve(), info = file.Reserve();
  std::string catalog = "<< /Type /Catalog /Pages " + Ref(pages_);
  if (!bookmarks_.empty() && !sheets_.empty()) {
    int outline = file.Reserve();
    WriteOutline(file, outline);
    catalog += " /Outlines " + Ref(outline) + " /PageMode /UseOutlines";
  }
  if (labelled_) {
    catalog += " /PageLabels << /Nums [";
    for (const Range &r : labels_) {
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
  file.Object(info, meta + " >>");
  return file.Finish(root, info);
}
