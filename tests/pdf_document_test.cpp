// One PDF of several listings: each listing starts on a sheet of its own,
// has an outline entry (a bookmark) to it, and the sheets are labelled
// with their pages' numbers in the document; read back with poppler's
// and qpdf's tools.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "helpers.h"

namespace {

class PdfDocument : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef QLNCL_PDF
    GTEST_SKIP() << "built without PDF support";
#endif
    if (std::system("command -v pdftotext qpdf > /dev/null") != 0) GTEST_SKIP() << "poppler-utils or qpdf is not installed";
    WriteFile(dir_ / "a.c", Fixture("wc.c"));
    WriteFile(dir_ / "b.c", Fixture("two-pages.c"));
    WriteFile(dir_ / "c.c", Fixture("tabs.c"));
  }

  // The text of sheet n.
  std::string Sheet(const std::string &pdf, int n) {
    std::string at = std::to_string(n);
    return CommandOutput("pdftotext -layout -f " + at + " -l " + at + " '" + (dir_ / pdf).string() + "' -");
  }

  // qpdf's account of the document's `key` (outlines, pagelabels).
  std::string Json(const std::string &pdf, const std::string &key) {
    return CommandOutput("qpdf --json --json-key=" + key + " '" + (dir_ / pdf).string() + "'");
  }

  // The outline's entries in order, "title sheet" each, indented by two
  // blanks a level.  qpdf gives each entry's sheet, then its kids, then
  // its title.
  std::vector<std::string> Outline(const std::string &pdf) {
    std::string json = Json(pdf, "outlines"), sheet = "\"destpageposfrom1\": ", title = "\"title\": \"";
    std::vector<std::string> entries;
    std::vector<std::pair<size_t, std::string>> open;  // each entry's place and sheet, its title not yet read
    for (size_t at = 0;;) {
      size_t s = json.find(sheet, at), t = json.find(title, at);
      if (s == std::string::npos && t == std::string::npos) break;
      if (s < t) {
        size_t n = s + sheet.size();
        open.push_back({entries.size(), json.substr(n, json.find(',', n) - n)});
        entries.emplace_back();
        at = n;
      } else {
        size_t n = t + title.size();
        entries[open.back().first] =
            std::string(2 * (open.size() - 1), ' ') + json.substr(n, json.find('"', n) - n) + " " + open.back().second;
        open.pop_back();
        at = n;
      }
    }
    return entries;
  }

  TempDir dir_;
};

// Every row of the contents names the sheet where that file's header
// says Page: 1, and every file has a bookmark to that sheet.
TEST_F(PdfDocument, ContentsAndBookmarksPointAtTheFirstPage) {
  ASSERT_EQ(1, RunQlncl(dir_.path(), {"--quiet", "--pdf", "--contents", "--output=doc.pdf", "a.c", "b.c", "c.c", "50",
                                      "20"}).status);
  std::istringstream contents(Sheet("doc.pdf", 1));
  std::vector<std::string> outline = Outline("doc.pdf"), rows = {"Contents 1"};
  for (std::string line; std::getline(contents, line);) {
    std::istringstream row(line);
    std::string number, path;
    long lines, pages, start;
    if (!(row >> number >> path >> lines >> pages >> start)) continue;
    rows.push_back(path + " " + std::to_string(start));
    std::string sheet = Sheet("doc.pdf", int(start));
    EXPECT_NE(std::string::npos, sheet.find("File: " + path)) << path << " on sheet " << start;
    EXPECT_NE(std::string::npos, sheet.find("Page: 1\n")) << path << " on sheet " << start;
    EXPECT_NE(std::string::npos, Sheet("doc.pdf", int(start + pages - 1)).find("Page: " + std::to_string(pages) + "\n"));
  }
  EXPECT_EQ(4u, rows.size());
  EXPECT_EQ(rows, outline);
}

// Pixels of sheet n drawn in a colour, not black, grey or white.
int Coloured(const fs::path &pdf, int n) {
  std::string at = std::to_string(n);
  std::string ppm = CommandOutput("pdftoppm -r 30 -f " + at + " -l " + at + " '" + pdf.string() + "'");
  std::istringstream head(ppm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  head >> magic >> w >> h >> max;
  size_t data = size_t(head.tellg()) + 1;
  int coloured = 0;
  for (size_t i = data; i + 2 < ppm.size(); i += 3) {
    auto [lo, hi] = std::minmax({uint8_t(ppm[i]), uint8_t(ppm[i + 1]), uint8_t(ppm[i + 2])});
    coloured += hi - lo > 60;
  }
  return coloured;
}

// Each listing of a document is highlighted in the language of its own
// file name; the contents, whose name says none, is plain.
TEST_F(PdfDocument, EachListingInItsOwnLanguage) {
#ifndef QLNCL_HIGHLIGHT
  GTEST_SKIP() << "built without highlighting";
#endif
  WriteFile(dir_ / "p.py", "def main():\n    return 42  # the answer\n");
  WriteFile(dir_ / "notes", "def main():\n    return 42  # the answer\n");
  ASSERT_EQ(1, RunQlncl(dir_.path(), {"--quiet", "--pdf", "--contents", "--output=doc.pdf", "p.py", "notes", "a.c"})
                   .status);
  EXPECT_EQ(0, Coloured(dir_ / "doc.pdf", 1)) << "the contents";
  EXPECT_GT(Coloured(dir_ / "doc.pdf", 2), 0) << "p.py";
  EXPECT_EQ(0, Coloured(dir_ / "doc.pdf", 3)) << "notes";
  EXPECT_GT(Coloured(dir_ / "doc.pdf", 4), 0) << "a.c";
}

// Kept pages keep their numbers: the labels show them.
TEST_F(PdfDocument, SelectedPagesLabelled) {
  ASSERT_EQ(1, RunQlncl(dir_.path(), {"--quiet", "--pdf", "--pages=2,r1", "--output=doc.pdf", "a.c", "b.c", "c.c",
                                      "40", "14"}).status);
  EXPECT_NE(std::string::npos, CommandOutput("pdfinfo '" + (dir_ / "doc.pdf").string() + "'").find("Pages:           2\n"));
  std::string labels = Json("doc.pdf", "pagelabels");
  EXPECT_NE(std::string::npos, labels.find("\"/St\": 2")) << labels;
  EXPECT_NE(std::string::npos, labels.find("\"/St\": 11")) << labels;
  EXPECT_NE(std::string::npos, Sheet("doc.pdf", 1).find("Page: 2\n"));
  EXPECT_NE(std::string::npos, Sheet("doc.pdf", 2).find("File: c.c"));
}

// Each sheet's label as a viewer shows it, from qpdf's account of the
// pages: the prefix, then the number when the label counts.
std::vector<std::string> SheetLabels(const fs::path &pdf) {
  std::string json = CommandOutput("qpdf --json --json-key=pages '" + pdf.string() + "'");
  std::vector<std::string> labels;
  for (size_t at = 0; (at = json.find("\"label\": ", at)) != std::string::npos;) {
    at += 9;
    if (json.compare(at, 4, "null") == 0) {
      labels.push_back("");
      continue;
    }
    std::string label = json.substr(at, json.find('}', at) - at), prefix, number;
    size_t p = label.find("\"/P\": \"u:"), st = label.find("\"/St\": ");
    if (p != std::string::npos) prefix = label.substr(p + 9, label.find('"', p + 9) - p - 9);
    if (label.find("\"/S\"") != std::string::npos && st != std::string::npos)
      number = std::to_string(std::atol(label.c_str() + st + 7));
    labels.push_back(prefix + number);
  }
  return labels;
}

struct LabelCase {
  const char *name;
  std::string input;
  std::vector<std::string> args;  // after --pdf; the input is l.txt
  std::vector<std::string> labels;
};

// A long record's page of 5 sheets, then a short page; five pages two a
// sheet.
const LabelCase kLabels[] = {
    {"page_over_five_sheets", std::string(3000, 'z') + "\n", {"--pages=1-", "l.txt", "20", "10"},
     {"1", "1", "1", "1", "1", "2"}},
    {"two_pages_a_sheet", [] {
       std::string s;
       for (int i = 0; i < 27; i++) s += "line\n";
       return s;
     }(), {"--up=2", "--pages=1-", "l.txt", "50", "10"}, {"1", "3", "5"}},
};

// Every sheet is labelled with the document's number of the page it
// begins with or goes on with, the label tree starts at sheet 0, so a
// viewer's "go to page N" lands on the first sheet of page N.
TEST_F(PdfDocument, EachSheetLabelledWithItsPage) {
  for (const LabelCase &c : kLabels) {
    WriteFile(dir_ / "l.txt", c.input);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--quiet", "--pdf", "--output=l.pdf"});
    ASSERT_EQ(1, RunQlncl(dir_.path(), args).status) << c.name;
    EXPECT_EQ(c.labels, SheetLabels(dir_ / "l.pdf")) << c.name;
    EXPECT_NE(std::string::npos, Json("l.pdf", "pagelabels").find("\"index\": 0,")) << c.name;
  }
}

// The links of sheet 1: each link's box (top and bottom from the sheet's
// top) and the sheet it leads to, from qpdf's plain form of the document,
// where "%% Page N" precedes each page's object.
struct LinkBox {
  double top, bottom;
  int sheet;
};

std::vector<LinkBox> LinksOfFirstSheet(const fs::path &pdf, double height) {
  std::string qdf = CommandOutput("qpdf --qdf --object-streams=disable '" + pdf.string() + "' -");
  std::map<std::string, int> sheets;  // page object "N 0 R" to its sheet
  for (size_t at = 0; (at = qdf.find("%% Page ", at)) != std::string::npos;) {
    int sheet = std::atoi(qdf.c_str() + at + 8);
    size_t obj = qdf.find(" 0 obj", qdf.find('\n', qdf.find('\n', at) + 1));
    size_t start = qdf.rfind('\n', obj) + 1;
    sheets[qdf.substr(start, obj - start) + " 0 R"] = sheet;
    at = obj;
  }
  std::vector<LinkBox> links;
  for (size_t at = 0; (at = qdf.find("/Subtype /Link", at)) != std::string::npos; at++) {
    size_t begin = qdf.rfind(" obj\n", at), dest = qdf.find("/Dest [", begin), rect = qdf.find("/Rect [", begin);
    if (dest > at || rect > at) continue;
    std::istringstream d(qdf.substr(dest + 7, 40)), r(qdf.substr(rect + 7, 80));
    std::string n, zero, ref;
    double x0, y0, x1, y1;
    d >> n >> zero >> ref;
    r >> x0 >> y0 >> x1 >> y1;
    links.push_back({height - y1, height - y0, sheets[n + " 0 R"]});
  }
  return links;
}

// Each row of the contents links to the sheet where its file's header
// says Page: 1: the link whose box holds the row's path.
TEST_F(PdfDocument, ContentsRowsLinkToTheirFirstSheet) {
  ASSERT_EQ(1, RunQlncl(dir_.path(), {"--quiet", "--pdf", "--contents", "--output=doc.pdf", "a.c", "b.c", "c.c", "50",
                                      "20"}).status);
  std::vector<LinkBox> links = LinksOfFirstSheet(dir_ / "doc.pdf", 841.89);
  EXPECT_EQ(3u, links.size());
  std::istringstream box(CommandOutput("pdftotext -bbox -f 1 -l 1 '" + (dir_ / "doc.pdf").string() + "' -"));
  int rows = 0;
  for (std::string l; std::getline(box, l);) {
    double x0, y0, x1, y1;
    size_t text = l.find('>');
    if (std::sscanf(l.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1, &y1) != 4)
      continue;
    std::string word = l.substr(text + 1, l.rfind("</word>") - text - 1);
    if (word != "a.c" && word != "b.c" && word != "c.c") continue;
    rows++;
    double middle = (y0 + y1) / 2;
    auto link = std::find_if(links.begin(), links.end(), [&](const LinkBox &b) { return b.top < middle && middle < b.bottom; });
    ASSERT_NE(links.end(), link) << word << " links nowhere";
    std::string sheet = Sheet("doc.pdf", link->sheet);
    EXPECT_NE(std::string::npos, sheet.find("File: " + word)) << word << " links to sheet " << link->sheet;
    EXPECT_NE(std::string::npos, sheet.find("Page: 1\n")) << word << " links to sheet " << link->sheet;
  }
  EXPECT_EQ(3, rows);
}

// A document's title: --title's text, else a listing's path, else the
// directory that holds every file, else the current directory's name, as
// it is where the paths name it "." or "..".
TEST_F(PdfDocument, Title) {
  for (const char *name : {"sub/x.c", "sub/deep/y.c", "subway/z.c"}) {
    fs::create_directories((dir_ / name).parent_path());
    WriteFile(dir_ / name, "int x;\n");
  }
  const struct {
    std::vector<std::string> args;  // after --pdf
    std::string title;
  } cases[] = {
      {{"--title=The project: a.c and b.c", "a.c", "b.c"}, "The project: a.c and b.c"},
      {{"--title", "Köln", "a.c"}, "Köln"},
      {{"a.c"}, "a.c"},
      {{"sub/x.c", "sub/deep/y.c"}, "sub"},
      {{"sub/deep/y.c", "sub/x.c", "--contents"}, "sub"},
      {{"sub/x.c", "subway/z.c"}, dir_.path().filename().string()},
      {{"a.c", "b.c"}, dir_.path().filename().string()},
      {{"./a.c", "./sub/x.c"}, dir_.path().filename().string()},
      {{"sub/../a.c", "sub/../b.c"}, dir_.path().filename().string()},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--quiet", "--pdf", "--output=t.pdf"});
    ASSERT_EQ(1, RunQlncl(dir_.path(), args).status) << c.title;
    std::string info = CommandOutput("pdfinfo '" + (dir_ / "t.pdf").string() + "'");
    EXPECT_NE(std::string::npos, info.find("Title:           " + c.title + "\n")) << info;
  }
}

// The outline nests by directory, each entry opening at the first sheet
// of its first listing.
TEST_F(PdfDocument, BookmarksNestedByDirectory) {
  for (const char *name : {"a.c", "sub/x.c", "sub/deep/y.c", "sub/z.c", "b.c", "other/w.c"}) {
    fs::create_directories((dir_ / name).parent_path());
    WriteFile(dir_ / name, "int x;\n");
  }
  ASSERT_EQ(1, RunQlncl(dir_.path(), {"--quiet", "--pdf", "--output=doc.pdf", "a.c", "sub/x.c", "sub/deep/y.c",
                                      "sub/z.c", "b.c", "other/w.c"}).status);
  EXPECT_EQ((std::vector<std::string>{"a.c 1", "sub/ 2", "  x.c 2", "  deep/ 3", "    y.c 3", "  z.c 4", "b.c 5",
                                      "other/ 6", "  w.c 6"}),
            Outline("doc.pdf"));
}

// A bookmark shows a control character of its path as the console does.
TEST_F(PdfDocument, BookmarksShowControlCharactersAsTheConsoleDoes) {
  for (const char *name : {"esc\x1b[31m.c", "new\nline.c", "csi\xc2\x9b.c"}) WriteFile(dir_ / name, "int x;\n");
  ASSERT_EQ(1, RunQlncl(dir_.path(), {"--quiet", "--pdf", "--output=doc.pdf", "esc\x1b[31m.c", "new\nline.c",
                                      "csi\xc2\x9b.c"}).status);
  EXPECT_EQ((std::vector<std::string>{"esc?[31m.c 1", "new?line.c 2", "csi?.c 3"}), Outline("doc.pdf"));
}

}  // namespace
