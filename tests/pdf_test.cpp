// PDF listings, read back with poppler's tools: one sheet per listing
// page on the chosen paper, every font embedded, the text of each sheet
// that of the text listing's page, no ink outside the margins.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "listing/chars.h"
#include "helpers.h"

namespace {


class Pdf : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef QLNCL_PDF
    GTEST_SKIP() << "built without PDF support";
#endif
    if (std::system("command -v pdfinfo pdftotext pdffonts pdftoppm > /dev/null") != 0)
      GTEST_SKIP() << "poppler-utils are not installed";
  }

  // Dates as ISO 8601 with their offset, whatever the reader's time zone.
  std::string Info(const fs::path &pdf, const std::string &field) {
    std::string info = CommandOutput("pdfinfo -isodates '" + pdf.string() + "'");
    size_t at = info.find(field + ":");
    if (at == std::string::npos) return "";
    at = info.find_first_not_of(' ', at + field.size() + 1);
    return info.substr(at, info.find('\n', at) - at);
  }
};

const std::string kUtf8Cjk =
    "Grüße aus Köln, schön!\n日本語のテキストを折り返します\n中文文本按列折行，每个字占两列。\n"
    "Ångström naïve façade — “quoted”\n한국어 텍스트\n";

struct SheetCase {
  const char *name;
  std::vector<std::string> args;  // the input is the first argument that is not an option
  std::string input;
  std::vector<std::string> env;
  long sheets;
  const char *size;  // as pdfinfo shows it
};

const SheetCase kSheets[] = {
    {"worked_example_a4", {"d.c", "50", "10"}, Fixture("two-pages.c"), {}, 2, "595.276 x 841.89 pts (A4)"},
    {"letter", {"--paper=letter", "d.c", "50", "10"}, Fixture("two-pages.c"), {}, 2, "612 x 792 pts (letter)"},
    {"letter_landscape", {"--paper", "letter", "--landscape", "d.c", "50", "10"}, Fixture("two-pages.c"), {}, 2,
     "792 x 612 pts (letter)"},
    {"system_paper", {"d.c", "50", "10"}, Fixture("two-pages.c"), {"PAPERSIZE=legal"}, 2, "612 x 1008 pts"},
    {"named_paper_over_system", {"--paper=a5", "d.c", "50", "10"}, Fixture("two-pages.c"), {"PAPERSIZE=legal"}, 2,
     "419.528 x 595.276 pts"},
    {"utf8_and_cjk", {"u.txt", "30", "12"}, kUtf8Cjk, {}, 2, "595.276 x 841.89 pts (A4)"},
    {"tabs_8_by_default", {"ring.c"}, Fixture("tabs.c"), {}, 1, "595.276 x 841.89 pts (A4)"},
    {"tabs_4", {"--tabs=4", "ring.c"}, Fixture("tabs.c"), {}, 1, "595.276 x 841.89 pts (A4)"},
    {"tabs_0_one_column", {"--tabs=0", "ring.c"}, Fixture("tabs.c"), {}, 1, "595.276 x 841.89 pts (A4)"},
    {"form_feeds", {"f.c", "50", "10"}, "a\n\fb\nc\f\n", {}, 2, "595.276 x 841.89 pts (A4)"},
    {"form_feed_first_on_a_page", {"f.c", "50", "10"}, "1\n2\n3\n4\n5\n6\n\f\n7\n", {}, 2, "595.276 x 841.89 pts (A4)"},
    // the sheets show local time, as the text does; the document's date stays the same moment
    {"local_time_zone", {"d.c", "50", "10"}, Fixture("two-pages.c"), {"TZ=Europe/Berlin"}, 2,
     "595.276 x 841.89 pts (A4)"},
};

void PrintTo(const SheetCase &c, std::ostream *os) { *os << c.name; }

class PdfSheets : public Pdf, public ::testing::WithParamInterface<SheetCase> {};

std::string InputName(const std::vector<std::string> &args) {
  for (size_t i = 0; i < args.size(); i++)
    if (!args[i].starts_with("--") && (i == 0 || args[i - 1] != "--paper")) return args[i];
  return "";
}

// The arguments of the same listing as text: the options that belong to
// PDF left out (a value as the next argument only after --paper), and
// tabs expanded at 8 as --pdf expands them unless --tabs is given.
std::vector<std::string> TextArgs(const std::vector<std::string> &args) {
  bool tabs = std::any_of(args.begin(), args.end(), [](const std::string &a) { return a.starts_with("--tabs"); });
  std::vector<std::string> text;
  if (!tabs) text.push_back("--tabs=8");
  for (size_t i = 0; i < args.size(); i++) {
    bool pdf = false;
    for (const char *o : {"--paper", "--landscape", "--up=", "--highlight=", "--language=", "--theme=", "--font="})
      pdf = pdf || args[i].starts_with(o);
    if (args[i] == "--paper") i++;
    if (!pdf) text.push_back(args[i]);
  }
  return text;
}

// A sheet's text as words at their columns, line by line: what the
// listing shows, or what poppler finds drawn on the sheet.
using Words = std::vector<std::vector<std::pair<long, std::string>>>;

Words WordsOfPage(const std::string &page) {
  Words lines;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::pair<long, std::string>> words;
    long col = 0;
    for (size_t i = 0, len; i < line.size(); i += len) {
      int c;
      len = CharAt(line.data() + i, line.size() - i, c);
      if (line[i] != ' ' && line[i] != '\t') {  // a tab kept is a blank of one column
        bool joins = !words.empty() && words.back().first + Columns(words.back().second) == col;
        if (!joins) words.push_back({col, ""});
        words.back().second.append(line, i, len);
      }
      col += c;
    }
    if (!words.empty()) lines.push_back(words);
  }
  return lines;
}

std::string Unescaped(std::string s) {
  for (auto [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
    for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, std::strlen(from), to);
  return s;
}

// What poppler finds on one sheet (pdftotext -bbox, a word a line), in
// two parts: the listing's grid, and what stands outside it, the folio
// under each slot ("3 / 12") and the note over a slot that goes on with a
// page ("File: a.c Page: 3 (continued)").  A line of the grid never looks
// so: it begins with a number field, a file line, a date line or a rule.
struct SheetBoxes {
  std::string grid, outside;  // the lines of pdftotext -bbox
};

SheetBoxes BoxesOfSheet(const fs::path &pdf, long sheet) {
  std::string n = std::to_string(sheet);
  std::istringstream box(CommandOutput("pdftotext -bbox -f " + n + " -l " + n + " '" + pdf.string() + "' -"));
  std::vector<std::pair<double, std::string>> words;  // yMin, the line
  std::map<long, std::string> texts;                 // the words at a yMin, in a hundredth of a point
  std::string rest;
  for (std::string l; std::getline(box, l);) {
    double y0;
    if (std::sscanf(l.c_str(), " <word xMin=\"%*f\" yMin=\"%lf\"", &y0) != 1) {
      rest += l + "\n";
      continue;
    }
    words.push_back({y0, l});
    size_t text = l.find('>');
    texts[std::lround(y0 * 100)] += " " + l.substr(text + 1, l.rfind("</word>") - text - 1);
  }
  auto outside = [](std::string t) {  // folios alone, or a note
    if (t.find(" (continued)") != std::string::npos) return true;
    std::istringstream in(t);
    std::string number, slash, total;
    bool any = false;
    while (in >> number) {
      if (!(in >> slash >> total) || slash != "/" || number.find_first_not_of("0123456789") != std::string::npos ||
          total.find_first_not_of("0123456789") != std::string::npos)
        return false;
      any = true;
    }
    return any;
  };
  SheetBoxes b{rest, ""};
  for (const auto &[y0, l] : words) (outside(texts[std::lround(y0 * 100)]) ? b.outside : b.grid) += l + "\n";
  return b;
}

// The words poppler finds in the grid of one sheet, their columns counted
// in cells from where "File:" stands, at column `file_col` of the listing.
using Found = std::vector<std::tuple<double, double, double, std::string>>;  // y, x0, x1, text

// The words of lines of pdftotext -bbox.
Found FoundIn(const std::string &boxes) {
  std::istringstream box(boxes);
  Found found;
  for (std::string l; std::getline(box, l);) {
    double x0, y0, x1;
    size_t text = l.find('>');
    if (std::sscanf(l.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\"", &x0, &y0, &x1) == 3)
      found.push_back({y0, x0, x1, Unescaped(l.substr(text + 1, l.rfind("</word>") - text - 1))});
  }
  return found;
}

Found FoundOnSheet(const fs::path &pdf, long sheet) { return FoundIn(BoxesOfSheet(pdf, sheet).grid); }

Words WordsOf(const Found &found, long file_col) {
  if (found.empty() || std::get<3>(found[0]) != "File:") return {};
  double cell = (std::get<2>(found[0]) - std::get<1>(found[0])) / 5, origin = std::get<1>(found[0]) - file_col * cell;
  Words lines;
  double y = -1e9;
  for (const auto &[y0, x0, x1, text] : found) {
    if (std::abs(y0 - y) > cell) lines.push_back({}), y = y0;  // fonts differ in their boxes, lines by more
    long col = std::lround((x0 - origin) / cell);
    auto &words = lines.back();
    if (!words.empty() && words.back().first + Columns(words.back().second) == col)
      words.back().second += text;
    else
      words.push_back({col, text});
  }
  return lines;
}

Words WordsOfSheet(const fs::path &pdf, long sheet, long file_col) { return WordsOf(FoundOnSheet(pdf, sheet), file_col); }

std::string AsText(const Words &lines) {
  std::string s;
  for (const auto &words : lines) {
    for (const auto &[col, text] : words) s += std::to_string(col) + ":" + text + " ";
    s += "\n";
  }
  return s;
}

// One sheet a listing page, each word of a page's text drawn at its
// column of the text listing.
TEST_P(PdfSheets, PictureOfTheTextListing) {
  const SheetCase &c = GetParam();
  TempDir dir;
  std::string name = InputName(c.args);
  WriteFile(dir / name, c.input);
  std::vector<std::string> pdf_args = c.args;
  pdf_args.insert(pdf_args.begin(), {"--pdf", "--output=l.pdf"});
  ASSERT_EQ(1, RunQlncl(dir.path(), pdf_args, {.env = c.env}).status);
  std::vector<std::string> text_args = TextArgs(c.args);
  text_args.insert(text_args.begin(), "--output=l.txt");
  ASSERT_EQ(1, RunQlncl(dir.path(), text_args, {.env = c.env}).status);

  fs::path pdf = dir / "l.pdf";
  EXPECT_EQ(std::to_string(c.sheets), Info(pdf, "Pages"));
  EXPECT_EQ(c.size, Info(pdf, "Page size"));
  EXPECT_EQ(name, Info(pdf, "Title"));
  EXPECT_EQ("2023-11-14T22:13:20Z", Info(pdf, "CreationDate"));

  std::string listing = ReadFile(dir / "l.txt");
  size_t at = 0;
  for (long sheet = 1; sheet <= c.sheets; sheet++) {
    size_t end = listing.find("\f\n", at);
    std::string page = listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end + 2;
    size_t file = page.find("File: "), line = page.rfind('\n', file);
    long file_col = long(file - (line == std::string::npos ? 0 : line + 1));
    EXPECT_TRUE(SameBytes(AsText(WordsOfPage(page)), AsText(WordsOfSheet(pdf, sheet, file_col)))) << "sheet " << sheet;
  }
}

INSTANTIATE_TEST_SUITE_P(Listings, PdfSheets, ::testing::ValuesIn(kSheets),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Pdf, EveryFontEmbedded) {
  TempDir dir;
  WriteFile(dir / "u.txt", kUtf8Cjk + "😀 e\u0301 \x01\xff\n");
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--pdf", "u.txt"}).status);
  std::istringstream fonts(CommandOutput("pdffonts '" + (dir / "u.pdf").string() + "'"));
  std::string line;
  int count = 0;
  for (int i = 0; std::getline(fonts, line); i++) {
    if (i < 2) continue;  // the heading
    count++;
    EXPECT_NE(std::string::npos, line.find(" yes yes yes ")) << "not embedded as a subset with text: " << line;
  }
  EXPECT_GE(count, 2) << "the CJK text needs a fallback font";
}

// Where the widest line and the longest page of a listing are drawn, no
// pixel of ink falls outside the 36 pt margins, but for the folio's
// line under the slot.
TEST_F(Pdf, NoInkOutsideTheMargins) {
  TempDir dir;
  std::string long_line(700, 'W');
  WriteFile(dir / "a-rather-long-directory-name" / "and-a-longer-file-name.c",
            "short\n日本語テキスト日本語テキスト日本語テキスト\n" + long_line + "\n");
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--pdf", "--output=w.pdf", "a-rather-long-directory-name/and-a-longer-file-name.c",
                                     "40", "10", "3", "2", "A header string that is wide"}).status);
  ASSERT_EQ(0, std::system(("pdftoppm -gray -r 60 -f 1 -l 1 '" + (dir / "w.pdf").string() + "' '" +
                            (dir / "sheet").string() + "'").c_str()));
  std::string pgm;
  for (const auto &e : fs::directory_iterator(dir.path()))
    if (e.path().extension() == ".pgm") pgm = ReadFile(e.path());
  ASSERT_TRUE(pgm.starts_with("P5\n"));
  std::istringstream head(pgm.substr(3));
  int w, h, max;
  head >> w >> h >> max;
  size_t data = pgm.size() - size_t(w) * size_t(h);
  const int margin = 30;  // 36 pt at 60 dpi
  const int folio_band = 10;  // 12 pt
  long inside = 0, outside = 0;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      bool dark = static_cast<unsigned char>(pgm[data + size_t(y) * size_t(w) + size_t(x)]) < 128;
      bool folio = y >= h - margin && y < h - margin + folio_band;  // under the slot, outside the grid
      bool out = x < margin || y < margin || x >= w - margin || (y >= h - margin && !folio);
      (out ? outside : inside) += dark;
    }
  }
  EXPECT_GT(inside, 1000) << "the sheet is blank";
  EXPECT_EQ(0, outside) << "dark pixels outside the margins";
}

TEST_F(Pdf, SameRunSameBytes) {
  TempDir dir;
  WriteFile(dir / "u.txt", kUtf8Cjk);
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--pdf", "--output=a.pdf", "u.txt"}).status);
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--pdf", "--output=b.pdf", "u.txt"}).status);
  EXPECT_TRUE(ReadFile(dir / "a.pdf") == ReadFile(dir / "b.pdf"));
}

TEST_F(Pdf, StandardOutputAndDerivedName) {
  TempDir dir;
  WriteFile(dir / "d.c", Fixture("two-pages.c"));
  RunResult r = RunQlncl(dir.path(), {"--pdf", "--quiet", "--output=-", "d.c"});
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(r.out.starts_with("%PDF-"));
  r = RunQlncl(dir.path(), {"--pdf", "d.c"});
  EXPECT_NE(std::string::npos, r.out.find("  To File: d.pdf\n"));
  EXPECT_TRUE(ReadFile(dir / "d.pdf").starts_with("%PDF-"));
  EXPECT_FALSE(fs::exists(dir / "d.qln"));
}

struct RefusedCase {
  const char *name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string err;
};

#ifdef QLNCL_HIGHLIGHT
const std::string kNoLanguage = "qlncl: --language 'Klingon': not a language KSyntaxHighlighting knows\n";
const std::string kNoTheme = "qlncl: --theme 'Plaid': not a theme KSyntaxHighlighting knows\n";
#else
const std::string kNoLanguage = "qlncl: --language: this qlncl was built without highlighting\n";
const std::string kNoTheme = "qlncl: --theme: this qlncl was built without highlighting\n";
#endif

const RefusedCase kRefused[] = {
    {"unknown_paper", {"--pdf", "--paper=a11", "d.c"}, {}, "qlncl: --paper 'a11': not a paper name that libpaper knows\n"},
    {"unknown_system_paper", {"--pdf", "d.c"}, {"PAPERSIZE=tiny"},
     "qlncl: the system's paper 'tiny': not a paper name that libpaper knows\n"},
    {"unknown_font", {"--pdf", "--font=No Such Mono", "d.c"}, {}, "qlncl: --font 'No Such Mono': no such font family\n"},
    {"proportional_font", {"--pdf", "--font=DejaVu Sans", "d.c"}, {}, "qlncl: --font 'DejaVu Sans': not a monospaced family: its printable ASCII characters are not all one width\n"},
    {"unknown_language", {"--pdf", "--language=Klingon", "d.c"}, {}, kNoLanguage},
    {"unknown_theme", {"--pdf", "--theme=Plaid", "d.c"}, {}, kNoTheme},
    {"empty_language", {"--pdf", "--language=", "d.c"}, {}, "qlncl: --language '': must not be empty\n"},
    {"empty_font", {"--pdf", "--font=", "d.c"}, {}, "qlncl: --font '': must not be empty\n"},
    {"page_too_large_for_the_paper", {"--pdf", "d.c", "2147483647"}, {},
     "qlncl: --pdf: a page of 2147483647 columns and 60 lines does not fit the paper in a font of 1 pt or more\n"},
};

TEST_F(Pdf, RefusedBeforeAnyFileIsWritten) {
  for (const RefusedCase &c : kRefused) {
    TempDir dir;
    WriteFile(dir / "d.c", "text\n");
    RunResult r = RunQlncl(dir.path(), c.args, {.env = c.env});
    EXPECT_EQ(255, r.status) << c.name;
    EXPECT_EQ(c.err, r.err) << c.name;
    EXPECT_FALSE(fs::exists(dir / "d.pdf")) << c.name;
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())) << c.name;
  }
}

// The words of a sheet's lines, a line's words joined by one blank, with
// the line's top.
std::vector<std::pair<double, std::string>> LinesOfSheet(const fs::path &pdf, long sheet) {
  std::istringstream box(BoxesOfSheet(pdf, sheet).grid);
  std::vector<std::pair<double, std::string>> lines;
  for (std::string l; std::getline(box, l);) {
    double x0, y0;
    size_t text = l.find('>');
    if (std::sscanf(l.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\"", &x0, &y0) != 2) continue;
    std::string word = Unescaped(l.substr(text + 1, l.rfind("</word>") - text - 1));
    if (!lines.empty() && std::abs(lines.back().first - y0) < 0.5)
      lines.back().second += " " + word;
    else
      lines.push_back({y0, word});
  }
  return lines;
}

// The same of a listing's text: its lines that hold a word.
std::vector<std::string> LinesOfText(const std::string &listing) {
  std::vector<std::string> lines;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string all, word;
    while (words >> word) all += (all.empty() ? "" : " ") + word;
    if (!all.empty() && all != "\f") lines.push_back(all);
  }
  return lines;
}

// n short records.
std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; i++) s += "line " + std::to_string(i) + "\n";
  return s;
}

// The text of each line of what stands outside a sheet's grid, top down.
std::vector<std::string> OutsideOfSheet(const fs::path &pdf, long sheet) {
  std::vector<std::string> texts;
  double y = -1;
  for (const auto &[y0, x0, x1, text] : FoundIn(BoxesOfSheet(pdf, sheet).outside)) {
    if (texts.empty() || std::abs(y0 - y) > 0.5) texts.push_back(text);
    else texts.back() += " " + text;
    y = y0;
  }
  return texts;
}

struct LongPageCase {
  const char *name;
  std::vector<std::string> args;  // after --pdf; the input is d.c
  std::string input;
  long sheets;
};

// A record of 200 output lines (its page of 204, then a short page), and
// pages of 74 lines, as a long rule of a Makefile makes them.
const LongPageCase kLongPages[] = {
    {"one_long_record", {"d.c", "50", "10"}, std::string(200 * 43 - 1, 'x') + "\n", 5},
    {"pages_of_74_lines", {"d.c"}, [] {
       std::string s;
       for (int i = 0; i < 120; i++) s += std::string(i % 40 == 39 ? 73 * 30 : 20, 'm') + "\n";
       return s;
     }(), 7},
    {"minified_line_not_highlighted", {"--highlight=none", "d.c", "50", "10"}, std::string(200 * 43 - 1, 'x') + "\n", 5},
    // a page of 67 lines, a tenth and one more than its 60: it flows on
    {"a_tenth_and_a_line_over", {"d.c", "50", "60"}, Lines(55) + std::string(43 * 8 - 1, 'w') + "\n" + Lines(3), 3},
};

void PrintTo(const LongPageCase &c, std::ostream *os) { *os << c.name; }

class LongPage : public Pdf, public ::testing::WithParamInterface<LongPageCase> {};

// A page longer than a sheet holds goes on at the top of the next sheet,
// at the same pitch: every line of the text listing is drawn, in order,
// and no line comes closer to the one before it than the pitch.  Each
// further sheet says over its grid which file and page it goes on with;
// every sheet's folio gives its page's number.
TEST_P(LongPage, GoesOnOnTheNextSheet) {
  const LongPageCase &c = GetParam();
  TempDir dir;
  WriteFile(dir / "d.c", c.input);
  std::vector<std::string> args = c.args;
  args.insert(args.begin(), {"--pdf", "--quiet", "--output=l.pdf"});
  ASSERT_EQ(1, RunQlncl(dir.path(), args).status);
  std::vector<std::string> text_args = TextArgs(c.args);
  text_args.insert(text_args.begin(), "--output=l.txt");
  ASSERT_EQ(1, RunQlncl(dir.path(), text_args).status);
  fs::path pdf = dir / "l.pdf";
  ASSERT_EQ(std::to_string(c.sheets), Info(pdf, "Pages"));
  std::vector<std::string> drawn;
  double pitch = 0;
  std::string listing = ReadFile(dir / "l.txt");
  long pages = std::count(listing.begin(), listing.end(), '\f') + 1;
  std::string page;  // the last page number a file line showed
  for (long sheet = 1; sheet <= c.sheets; sheet++) {
    auto lines = LinesOfSheet(pdf, sheet);
    ASSERT_GE(lines.size(), 2u) << "sheet " << sheet;
    bool further = !lines[0].second.starts_with("File: ");
    if (!further) page = lines[0].second.substr(lines[0].second.rfind(' ') + 1);
    std::vector<std::string> outside = {page + " / " + std::to_string(pages)};
    if (further) outside.insert(outside.begin(), "File: d.c Page: " + page + " (continued)");
    EXPECT_EQ(outside, OutsideOfSheet(pdf, sheet)) << "sheet " << sheet;
    if (sheet == 1) pitch = lines[1].first - lines[0].first;
    for (size_t i = 0; i < lines.size(); i++) {
      if (i > 0) {
        EXPECT_GE(lines[i].first - lines[i - 1].first, pitch - 0.01) << "sheet " << sheet << " line " << i;
      }
      drawn.push_back(lines[i].second);
    }
  }
  std::vector<std::string> listed = LinesOfText(listing);
  EXPECT_EQ(listed, drawn);
}

INSTANTIATE_TEST_SUITE_P(Listings, LongPage, ::testing::ValuesIn(kLongPages),
                         [](const auto &info) { return std::string(info.param.name); });

// Memory stays bounded however long a page runs: a line of 8 MiB wraps to
// a page of some 115,000 lines.
TEST_F(Pdf, LongPageInBoundedMemory) {
  TempDir dir;
  WriteFile(dir / "d.c", std::string(8 << 20, 'x') + "\n");
  RunResult r = RunQlncl(dir.path(), {"--pdf", "--quiet", "d.c"});
  EXPECT_EQ(1, r.status) << r.err;
#ifndef QLNCL_SANITIZE  // the sanitizers keep much more
  EXPECT_LT(r.max_rss_kib, 120 * 1024);
#endif
}

// A character's zero-width marks are kept up to 32 on its cell, the rest
// left out: a line of millions of them stays in bounded memory, on the
// widest sheet too, and the lines after it are drawn.
TEST_F(Pdf, ZeroWidthMarksInBoundedMemory) {
  TempDir dir;
  std::string marks;
  for (int i = 0; i < 16 << 20; i++) marks += "\xcc\x81";  // U+0301
  WriteFile(dir / "d.c", "a" + marks + "\nb\n");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"d.c"}, std::vector<std::string>{"--paper=a0", "--landscape", "d.c"}}) {
    std::vector<std::string> pdf = {"--pdf", "--quiet", "--output=m.pdf"};
    pdf.insert(pdf.end(), args.begin(), args.end());
    RunResult r = RunQlncl(dir.path(), pdf);
    EXPECT_EQ(1, r.status) << r.err;
#ifndef QLNCL_SANITIZE  // the sanitizers keep much more
    EXPECT_LT(r.max_rss_kib, 120 * 1024) << args.front();
#endif
    EXPECT_EQ("1", Info(dir / "m.pdf", "Pages"));
    std::string text = CommandOutput("pdftotext '" + (dir / "m.pdf").string() + "' -");
    EXPECT_NE(std::string::npos, text.find(": b")) << args.front();
  }
}

// One allocation that fails, wherever it falls in the PDF writer, in
// HarfBuzz or in zlib, fails the run as a failed write does: status 255,
// one message, the old listing kept and no temporary file left; or the
// run completes, every sheet drawn.  A preloaded library fails the Nth
// operator new, or the Nth allocation of HarfBuzz or zlib.
TEST_F(Pdf, FailedAllocationFailsTheRun) {
#ifdef QLNCL_SANITIZE
  GTEST_SKIP() << "the sanitizers allocate for themselves";
#endif
  TempDir dir;
  std::string text;
  for (int i = 0; i < 300; i++) text += "line " + std::to_string(i) + "\n";
  WriteFile(dir / "p.c", text);
  for (const char *which : {"QLNCL_FAIL_NEW", "QLNCL_FAIL_LIBS"}) {
    std::vector<std::string> env = {"LD_PRELOAD=" QLNCL_FAILING_ALLOC, std::string(which) + "=0"};
    std::vector<std::string> args = {"--pdf", "--quiet", "--highlight=none", "p.c"};
    RunResult all = RunQlncl(dir.path(), args, {.env = env});
    ASSERT_EQ(1, all.status) << all.err;
    long calls = std::atol(all.err.c_str());
    ASSERT_GT(calls, 0) << which << ": " << all.err;
    for (long n = 1; n <= calls; n += calls / 300 + 1) {
      WriteFile(dir / "p.pdf", kOldListing);
      env.back() = std::string(which) + "=" + std::to_string(n);
      RunResult r = RunQlncl(dir.path(), args, {.env = env});
      std::string at = std::string(which) + "=" + std::to_string(n) + ": " + r.err;
      if (r.status == 1) {
        EXPECT_EQ("", r.err) << at;
        EXPECT_EQ("6", Info(dir / "p.pdf", "Pages")) << at;
        continue;
      }
      ASSERT_EQ(255, r.status) << at;
      size_t last = r.err.rfind('\n', r.err.size() - 2) + 1;  // after a library's warnings
      EXPECT_TRUE(r.err.compare(last, 7, "qlncl: ") == 0 && r.err.back() == '\n') << at;
      EXPECT_EQ(kOldListing, ReadFile(dir / "p.pdf")) << at;
      EXPECT_EQ(2, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())) << at;
    }
  }
}

// The document's title is the input's path as UTF-8, a stray byte shown
// as U+FFFD; its date is left out where it has no ISO 8601 form.
TEST_F(Pdf, TitleAndDateAlwaysValid) {
  TempDir dir;
  WriteFile(dir / "caf\xe9.c", "int x;\n");
  RunResult r = RunQlncl(dir.path(), {"--pdf", "--quiet", "--output=t.pdf", "caf\xe9.c"});
  ASSERT_EQ(1, r.status) << r.err;
  EXPECT_EQ("caf\xef\xbf\xbd.c", Info(dir / "t.pdf", "Title"));
  const struct {
    const char *epoch, *date;  // as pdfinfo shows it; none when left out
  } dates[] = {
      {"1700000000", "2023-11-14T22:13:20Z"},
      {"253402300799", "9999-12-31T23:59:59Z"},
      {"253402300800", ""},   // the year 10000
      {"-62167219201", ""},   // the year -1
  };
  for (const auto &d : dates) {
    r = RunQlncl(dir.path(), {"--pdf", "--quiet", "--output=t.pdf", "caf\xe9.c"},
                 {.env = {std::string("SOURCE_DATE_EPOCH=") + d.epoch}});
    ASSERT_EQ(1, r.status) << d.epoch << ": " << r.err;
    EXPECT_EQ(d.date, Info(dir / "t.pdf", "CreationDate")) << d.epoch;
  }
}

// fontconfig's generic family is taken for what it resolves to, and a
// family is monospaced when its printable ASCII characters take one
// width: Noto Sans Mono is, though fontconfig does not mark it so (a few
// of its glyphs have other widths).
TEST_F(Pdf, GenericMonospaceFamily) {
  std::string face = CommandOutput("fc-match -f '%{postscriptname}' monospace");
  TempDir dir;
  WriteFile(dir / "d.c", "text\n");
  for (auto [family, expected] : {std::pair<std::string, std::string>{"monospace", face}, {"Monospace", face},
                                  {"Noto Sans Mono", "NotoSansMono-Regular"}}) {
    RunResult r = RunQlncl(dir.path(), {"--pdf", "--quiet", "--font=" + family, "d.c"});
    ASSERT_EQ(1, r.status) << family << ": " << r.err;
    std::string fonts = CommandOutput("pdffonts '" + (dir / "d.pdf").string() + "'");
    EXPECT_NE(std::string::npos, fonts.find("+" + expected + " ")) << family << ": " << fonts;
  }
}

// The words of each page on a sheet of several, in the order of their
// slots: top to bottom, left to right.  A page's slot begins where its
// "File:" stands; a word belongs to the lowest, then rightmost, of those
// above and left of it.
std::vector<Found> SlotsOfSheet(const fs::path &pdf, long sheet) {
  Found all = FoundOnSheet(pdf, sheet), starts;
  for (const auto &w : all)
    if (std::get<3>(w) == "File:") starts.push_back(w);
  std::sort(starts.begin(), starts.end(), [](const auto &a, const auto &b) {
    return std::abs(std::get<0>(a) - std::get<0>(b)) > 1 ? std::get<0>(a) < std::get<0>(b) : std::get<1>(a) < std::get<1>(b);
  });
  std::vector<Found> slots(starts.size());
  for (const auto &w : all) {
    long in = -1;
    for (size_t k = 0; k < starts.size(); k++)
      if (std::get<0>(starts[k]) <= std::get<0>(w) + 1 && std::get<1>(starts[k]) <= std::get<1>(w) + 1) in = long(k);
    if (in >= 0) slots[size_t(in)].push_back(w);
  }
  return slots;
}

struct UpCase {
  const char *name;
  std::vector<std::string> options;
  const char *size;   // of the sheet, as pdfinfo shows it
  int across, down;  // slots of a sheet
};

const UpCase kUps[] = {
    {"one", {"--up=1"}, "595.276 x 841.89 pts (A4)", 1, 1},
    {"one_landscape", {"--landscape"}, "841.89 x 595.276 pts (A4)", 1, 1},
    {"two_side_by_side_on_landscape", {"--up=2"}, "841.89 x 595.276 pts (A4)", 2, 1},
    {"two_one_above_the_other_on_portrait", {"--up=2", "--landscape"}, "595.276 x 841.89 pts (A4)", 1, 2},
    {"four_in_two_rows_on_portrait", {"--up=4"}, "595.276 x 841.89 pts (A4)", 2, 2},
    {"four_on_landscape", {"--up", "4", "--landscape"}, "841.89 x 595.276 pts (A4)", 2, 2},
    {"two_on_letter", {"--up=2", "--paper=letter"}, "792 x 612 pts (letter)", 2, 1},
};

void PrintTo(const UpCase &c, std::ostream *os) { *os << c.name; }

class Up : public Pdf, public ::testing::WithParamInterface<UpCase> {};

// Five listing pages: the sheets they take, the last one part full, and
// on each sheet every page's words at their columns, the slots side by
// side and in rows as the sheet's shape says.
TEST_P(Up, PagesInSlots) {
  const UpCase &c = GetParam();
  TempDir dir;
  std::string source;
  for (int i = 1; i <= 27; i++) source += "line " + std::to_string(i) + " of the source\n";
  WriteFile(dir / "d.c", source);
  std::vector<std::string> args = c.options;
  args.insert(args.begin(), {"--pdf", "--output=l.pdf"});
  args.insert(args.end(), {"d.c", "50", "10"});
  ASSERT_EQ(1, RunQlncl(dir.path(), args).status);
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--output=l.txt", "d.c", "50", "10"}).status);
  fs::path pdf = dir / "l.pdf";
  std::string listing = ReadFile(dir / "l.txt");
  std::vector<std::string> pages;
  for (size_t at = 0, end; at != std::string::npos; at = end == std::string::npos ? end : end + 2)
    pages.push_back(listing.substr(at, (end = listing.find("\f\n", at)) == std::string::npos ? end : end - at));
  ASSERT_EQ(5u, pages.size());
  int up = c.across * c.down;
  long sheets = (5 + up - 1) / up;
  EXPECT_EQ(std::to_string(sheets), Info(pdf, "Pages"));
  EXPECT_EQ(c.size, Info(pdf, "Page size"));
  for (long sheet = 1; sheet <= sheets; sheet++) {
    std::vector<Found> slots = SlotsOfSheet(pdf, sheet);
    size_t first = size_t((sheet - 1) * up);
    ASSERT_EQ(std::min(size_t(up), pages.size() - first), slots.size()) << "sheet " << sheet;
    for (size_t k = 0; k < slots.size(); k++) {
      EXPECT_TRUE(SameBytes(AsText(WordsOfPage(pages[first + k])), AsText(WordsOf(slots[k], 0))))
          << "sheet " << sheet << " slot " << k;
      if (k == 0) continue;
      double dy = std::get<0>(slots[k][0]) - std::get<0>(slots[k - 1][0]);
      double dx = std::get<1>(slots[k][0]) - std::get<1>(slots[k - 1][0]);
      bool beside = k % size_t(c.across) != 0;
      EXPECT_TRUE(beside ? std::abs(dy) < 0.1 && dx > 100 : dy > 100) << "sheet " << sheet << " slot " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, Up, ::testing::ValuesIn(kUps),
                         [](const auto &info) { return std::string(info.param.name); });

// A word drawn on a sheet: its box in points.
struct Box {
  double x0, y0, x1, y1;
};

// Where the n-th word `word` (from 0) is drawn on a sheet.
Box WordBox(const fs::path &pdf, long sheet, const std::string &word, int n) {
  std::istringstream box(BoxesOfSheet(pdf, sheet).grid);
  for (std::string l; std::getline(box, l);) {
    Box b;
    size_t text = l.find('>');
    if (std::sscanf(l.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &b.x0, &b.y0, &b.x1,
                    &b.y1) == 4 &&
        Unescaped(l.substr(text + 1, l.rfind("</word>") - text - 1)) == word && n-- == 0)
      return b;
  }
  return {0, 0, 0, 0};
}

// The ink inside a box of a sheet drawn without anti-aliasing: how many
// pixels are not white, and the colour most of them have.
std::pair<long, unsigned> InkIn(const fs::path &pdf, long sheet, Box box) {
  const int dpi = 150;
  std::string s = std::to_string(sheet), out = pdf.string() + "-" + s;
  CommandOutput("pdftoppm -r " + std::to_string(dpi) + " -aa no -aaVector no -f " + s + " -l " + s + " -singlefile '" +
        pdf.string() + "' '" + out + "'");
  std::string ppm = ReadFile(out + ".ppm");
  std::istringstream head(ppm);
  std::string magic;
  int w, h, max;
  head >> magic >> w >> h >> max;
  size_t data = ppm.size() - size_t(w) * size_t(h) * 3;
  std::map<unsigned, long> colours;
  long ink = 0;
  for (int y = int(box.y0 * dpi / 72); y < int(box.y1 * dpi / 72) && y < h; y++) {
    for (int x = int(box.x0 * dpi / 72); x < int(box.x1 * dpi / 72) && x < w; x++) {
      const unsigned char *p = reinterpret_cast<const unsigned char *>(ppm.data()) + data + (size_t(y) * w + x) * 3;
      unsigned rgb = unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
      if (rgb != 0xFFFFFF) ink++, colours[rgb]++;
    }
  }
  auto most = std::max_element(colours.begin(), colours.end(), [](auto &a, auto &b) { return a.second < b.second; });
  return {ink, most == colours.end() ? 0xFFFFFF : most->first};
}

// The columns of pixels, at `dpi`, where sheet 1 of two PDFs differs.
std::vector<int> DifferingColumns(const fs::path &a, const fs::path &b, int dpi) {
  std::vector<std::string> pictures;
  for (const fs::path &pdf : {a, b}) {
    CommandOutput("pdftoppm -gray -r " + std::to_string(dpi) + " -aa no -f 1 -l 1 -singlefile '" + pdf.string() +
                  "' '" + pdf.string() + "'");
    pictures.push_back(ReadFile(pdf.string() + ".pgm"));
  }
  std::istringstream head(pictures[0]);
  std::string magic;
  int w, h, max;
  head >> magic >> w >> h >> max;
  size_t data = pictures[0].size() - size_t(w) * size_t(h);
  std::vector<int> columns;
  if (pictures[1].size() != pictures[0].size()) return columns;
  for (int x = 0; x < w; x++)
    for (int y = 0; y < h; y++)
      if (pictures[0][data + size_t(y) * size_t(w) + size_t(x)] != pictures[1][data + size_t(y) * size_t(w) + size_t(x)]) {
        columns.push_back(x);
        break;
      }
  return columns;
}

// A zero-width mark is drawn over the middle of the character before
// it, whatever that character's width: its ink, the pixels where the
// sheet differs from the one without it, centred on that character's
// cells within a quarter of a cell.
TEST_F(Pdf, ZeroWidthMarkOverTheMiddleOfItsCharacter) {
  for (const char *base : {"e", "\xe6\x97\xa5", "W"}) {  // one cell, two cells (日), one cell wide ink
    TempDir dir;
    fs::create_directory(dir / "mark");
    fs::create_directory(dir / "plain");
    WriteFile(dir / "mark" / "t.txt", std::string("ab ") + base + "\xcc\x81 cd\n");  // U+0301
    WriteFile(dir / "plain" / "t.txt", std::string("ab ") + base + " cd\n");
    ASSERT_EQ(1, RunQlncl(dir / "mark", {"--pdf", "--quiet", "t.txt"}).status);
    ASSERT_EQ(1, RunQlncl(dir / "plain", {"--pdf", "--quiet", "t.txt"}).status);
    fs::path marked = dir / "mark" / "t.pdf", plain = dir / "plain" / "t.pdf";
    Box ab = WordBox(plain, 1, "ab", 0), cd = WordBox(plain, 1, "cd", 0);
    ASSERT_GT(cd.x0, ab.x1) << base;
    double cell = (ab.x1 - ab.x0) / 2, cells = (cd.x0 - ab.x0) / cell - 4;  // the base's, between the blanks
    double middle = ab.x0 + (3 + cells / 2) * cell;
    const int dpi = 300;
    std::vector<int> ink = DifferingColumns(marked, plain, dpi);
    ASSERT_FALSE(ink.empty()) << base << ": the mark is not drawn";
    double drawn = (ink.front() + ink.back() + 1) / 2.0 * 72 / dpi;
    EXPECT_NEAR(middle, drawn, cell / 4) << base;
  }
}

struct StyleCase {
  const char *name;
  std::string file, source;
  std::vector<std::string> settings;  // after the file name
  std::string word;
  int occurrence;  // of the word on the sheet, from 0
  long sheet;
  unsigned rgb;  // in the theme "Printing", unless the options name another
  bool bold;
  std::vector<std::string> options = {};
};

const std::string kC = "/* a comment\n   of two lines */\nint main(void) {\n  return 0;\n}\n";
const std::string kPython = "def f(x):\n    return x  # a note\n";
const std::string kShell = "#!/bin/sh\n# a comment\nif [ -n \"$x\" ]; then\n  echo hi\nfi\n";
// A comment that runs over a page break, one of its lines wrapped; a
// string wrapped, its end on the continuation line.
const std::string kAcross = "int a;\nint b;\n/* begins\n   " + std::string(60, 'w') + " wrapped\n   goes on\n"
                            "   over the page\n   ends */\nchar *s = \"" + std::string(40, 's') + " tail\";\n";

const StyleCase kStyles[] = {
    {"c_comment", "k.c", kC, {}, "comment", 0, 1, 0x898887, false},
    {"c_comment_second_line", "k.c", kC, {}, "lines", 0, 1, 0x898887, false},
    {"c_type", "k.c", kC, {}, "int", 0, 1, 0x0057AE, false},
    {"c_keyword", "k.c", kC, {}, "return", 0, 1, 0x000000, true},
    {"python_keyword", "k.py", kPython, {}, "def", 0, 1, 0x000000, true},
    {"python_comment", "k.py", kPython, {}, "note", 0, 1, 0x898887, false},
    {"shell_keyword", "k.sh", kShell, {}, "if", 0, 1, 0x000000, true},
    {"shell_comment", "k.sh", kShell, {}, "comment", 0, 1, 0x898887, false},
    {"shell_builtin", "k.sh", kShell, {}, "echo", 0, 1, 0x644A9B, false},
    {"comment_on_the_wrapped_line", "k.c", kAcross, {"50", "10"}, "wrapped", 0, 1, 0x898887, false},
    {"comment_after_the_page_break", "k.c", kAcross, {"50", "10"}, "page", 0, 2, 0x898887, false},
    {"code_after_the_comment", "k.c", kAcross, {"50", "10"}, "char", 0, 2, 0x0057AE, false},
    {"string_on_its_continuation_line", "k.c", kAcross, {"50", "10"}, "tail\";", 0, 2, 0xBF0303, false},
    {"italic_comment_of_another_theme", "k.c", kC, {}, "comment", 0, 1, 0x93A1A1, false, {"--theme=solarized light"}},
    {"language_named_over_the_file_name", "k.txt", kPython, {}, "def", 0, 1, 0x000000, true, {"--language=PYTHON"}},
    // a file whose name says nothing, known by its first line or its content
    {"shell_by_its_hash_bang", "configure", kShell, {}, "echo", 0, 1, 0x644A9B, false},
    {"python_through_env", "tool", "#!/usr/bin/env -S python3.11 -u\n" + kPython, {}, "def", 0, 1, 0x000000, true},
    {"perl_through_eval_exec", "announce-gen",
     "eval '(exit $?0)' && eval 'exec perl -wS \"$0\" ${1+\"$@\"}'\n  & eval 'exec perl -wS \"$0\" $argv:q'\n"
     "    if 0;\nsub f {\n  return 1;  # a note\n}\n",
     {}, "note", 0, 1, 0x898887, false},
    {"make_by_its_path", "rules", "#!/usr/bin/make -f\nifeq ($(X),1)\nendif\n", {}, "ifeq", 0, 1, 0x000000, true},
    {"emacs_mode", "notes", "# -*- mode: python; coding: utf-8 -*-\n" + kPython, {}, "def", 0, 1, 0x000000, true},
    {"vim_modeline", "build", "# vim: set ts=4 ft=sh :\n" + kShell.substr(10), {}, "echo", 0, 1, 0x644A9B, false},
    {"mode_after_the_hash_bang", "run", "#!/usr/local/bin/nowhere\n# -*- python -*-\n" + kPython, {}, "def", 0, 1,
     0x000000, true},
    {"xml_by_its_content", "page", "<?xml version=\"1.0\"?>\n<root>\n  <!-- a note -->\n</root>\n", {}, "note", 0, 1,
     0x898887, false},
    {"name_decides_before_the_first_line", "k.c", "#!/usr/bin/env python3\n" + kC, {}, "int", 0, 1, 0x0057AE, false},
    {"language_named_over_the_first_line", "tool", "#!/bin/sh\n" + kC, {}, "int", 0, 1, 0x0057AE, false,
     {"--language=c"}},
};

void PrintTo(const StyleCase &c, std::ostream *os) { *os << c.name; }

class Highlighted : public Pdf {
 protected:
  void SetUp() override {
#ifndef QLNCL_HIGHLIGHT
    GTEST_SKIP() << "built without highlighting";
#endif
    Pdf::SetUp();
  }
};

class Highlighting : public Highlighted, public ::testing::WithParamInterface<StyleCase> {};

// A word of the source drawn in its theme's colour and face, in the cells
// where the plain sheet has it.
TEST_P(Highlighting, ThemeColourAndFaceAtTheColumn) {
  const StyleCase &c = GetParam();
  TempDir dir;
  WriteFile(dir / c.file, c.source);
  std::vector<std::string> args = {c.file};
  args.insert(args.end(), c.settings.begin(), c.settings.end());
  std::vector<std::string> styled = args, plain = args;
  styled.insert(styled.begin(), c.options.begin(), c.options.end());
  styled.insert(styled.begin(), {"--pdf", "--output=styled.pdf"});
  plain.insert(plain.begin(), {"--pdf", "--highlight=none", "--output=plain.pdf"});
  ASSERT_EQ(1, RunQlncl(dir.path(), styled).status);
  ASSERT_EQ(1, RunQlncl(dir.path(), plain).status);
  Box at = WordBox(dir / "styled.pdf", c.sheet, c.word, c.occurrence);
  Box was = WordBox(dir / "plain.pdf", c.sheet, c.word, c.occurrence);
  ASSERT_GT(at.x1, 0) << c.word << " is not on sheet " << c.sheet;
  EXPECT_NEAR(was.x0, at.x0, 0.1);  // a cell is some 7 pt
  EXPECT_NEAR(was.y0, at.y0, 0.1);
  auto [ink, rgb] = InkIn(dir / "styled.pdf", c.sheet, at);
  auto [plain_ink, plain_rgb] = InkIn(dir / "plain.pdf", c.sheet, at);
  EXPECT_EQ(c.rgb, rgb) << std::hex << rgb;
  EXPECT_EQ(0u, plain_rgb);
  if (c.bold)
    EXPECT_GT(ink, plain_ink * 6 / 5) << "not bold";
  else
    EXPECT_NEAR(double(ink), double(plain_ink), plain_ink * 0.1) << "bold";
}

INSTANTIATE_TEST_SUITE_P(Sources, Highlighting, ::testing::ValuesIn(kStyles),
                         [](const auto &info) { return std::string(info.param.name); });

// A bold face that a fallback font lacks is drawn emboldened, as
// fontconfig asks: the CJK of a bold Markdown heading has more ink than
// the same text drawn plain.
TEST_F(Highlighted, FallbackFontEmboldened) {
  TempDir dir;
  WriteFile(dir / "h.md", "# \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e heading\n");  // 日本語
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--pdf", "--quiet", "--output=bold.pdf", "h.md"}).status);
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--pdf", "--quiet", "--highlight=none", "--output=plain.pdf", "h.md"}).status);
  Box at = WordBox(dir / "plain.pdf", 1, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 0);
  ASSERT_GT(at.x1, 0);
  long bold = InkIn(dir / "bold.pdf", 1, at).first, plain = InkIn(dir / "plain.pdf", 1, at).first;
  EXPECT_GT(bold, plain * 21 / 20) << bold << " against " << plain;
}

// The faces of highlighting come from the same monospaced family, each
// embedded.
TEST_F(Highlighted, FacesEmbedded) {
  TempDir dir;
  WriteFile(dir / "k.c", kC);
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--pdf", "k.c"}).status);
  std::string fonts = CommandOutput("pdffonts '" + (dir / "k.pdf").string() + "'");
  EXPECT_NE(std::string::npos, fonts.find("DejaVuSansMono ")) << fonts;
  EXPECT_NE(std::string::npos, fonts.find("DejaVuSansMono-Bold ")) << fonts;
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--pdf", "--theme=Solarized Light", "--output=s.pdf", "k.c"}).status);
  fonts = CommandOutput("pdffonts '" + (dir / "s.pdf").string() + "'");
  // from fonts-dejavu-extra, which tools/deps installs: without it the
  // oblique face would be the upright one slanted
  EXPECT_NE(std::string::npos, fonts.find("DejaVuSansMono-Oblique ")) << fonts;
  EXPECT_NE(std::string::npos, fonts.find("DejaVuSansMono-Bold ")) << fonts;
}

// With --highlight=none the sheet is the plain one byte for byte: the
// same as a file of no known language, and no Qt is loaded.
TEST_F(Highlighted, NoneIsPlain) {
  TempDir dir;
  WriteFile(dir / "k.c", kC);
  RunResult none =
      RunQlncl(dir.path(), {"--pdf", "--highlight=none", "--output=none.pdf", "k.c"}, {.env = {"LD_DEBUG=libs"}});
  ASSERT_EQ(1, none.status);
  for (const char *lib : {"libQt5", "KF5", "qlncl-highlight"}) EXPECT_EQ(std::string::npos, none.err.find(lib)) << lib;
  fs::create_directory(dir / "other");
  WriteFile(dir / "other" / "k.c", kC);
  ASSERT_EQ(1, RunQlncl(dir / "other", {"--pdf", "--language=C", "--output=c.pdf", "k.c"}).status);
  EXPECT_FALSE(ReadFile(dir / "none.pdf") == ReadFile(dir / "other" / "c.pdf")) << "not highlighted";
  WriteFile(dir / "k.unknown-language", "words of no language, in a file of no known name\n");
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--pdf", "--output=auto.pdf", "k.unknown-language"}).status);
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--pdf", "--highlight=none", "--output=none2.pdf", "k.unknown-language"}).status);
  EXPECT_TRUE(ReadFile(dir / "auto.pdf") == ReadFile(dir / "none2.pdf"));
}

// A listing of a document begins in the next free place of a sheet, or
// with --file-align=sheet on a sheet of its own: three one-page files
// at 2 and 4 up.
TEST_F(Pdf, FileAlign) {
  const struct {
    const char *up, *align;
    std::vector<int> files;  // "File:" on each sheet
  } kCases[] = {
      {"--up=2", "--file-align=next", {2, 1}},
      {"--up=2", "--file-align=sheet", {1, 1, 1}},
      {"--up=4", "--file-align=next", {3}},
      {"--up=4", "--file-align=sheet", {1, 1, 1}},
      {"--up=1", "--file-align=sheet", {1, 1, 1}},
  };
  TempDir dir;
  for (const char *name : {"a.c", "b.c", "c.c"}) WriteFile(dir / name, "one page\n");
  for (const auto &c : kCases) {
    ASSERT_EQ(1, RunQlncl(dir.path(), {"--pdf", c.up, c.align, "--output=f.pdf", "a.c", "b.c", "c.c"}).status);
    std::vector<int> files;
    for (long sheet = 1; sheet <= std::stol(Info(dir / "f.pdf", "Pages")); sheet++) {
      Found found = FoundOnSheet(dir / "f.pdf", sheet);
      files.push_back(int(std::count_if(found.begin(), found.end(), [](const auto &w) { return std::get<3>(w) == "File:"; })));
    }
    EXPECT_EQ(c.files, files) << c.up << " " << c.align;
  }
}

// Zero-width format characters and variation selectors draw nothing (no
// box over the character before), U+3000 is a blank of two columns.
TEST_F(Pdf, InvisibleCharacters) {
  TempDir dir;
  WriteFile(dir / "z.txt", "a\u200bb\u200dc\u2060d\ufe0fe\U000E0041\U000E007Ff\u3000g\u202ah\u200fi\ufeffj\n");
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--pdf", "z.txt"}).status);
  Found found = FoundOnSheet(dir / "z.pdf", 1);
  auto word = [&](const std::string &text) {
    return std::find_if(found.begin(), found.end(), [&](const auto &w) { return std::get<3>(w) == text; });
  };
  auto before = word("abcdef"), after = word("ghij");
  ASSERT_NE(found.end(), before) << "no word abcdef";
  ASSERT_NE(found.end(), after) << "no word ghij";
  double cell = (std::get<2>(*before) - std::get<1>(*before)) / 6;
  EXPECT_NEAR(std::get<2>(*before) + 2 * cell, std::get<1>(*after), 0.05 * cell);
  for (const auto &w : found) EXPECT_EQ(std::string::npos, std::get<3>(w).find("\ufffd")) << std::get<3>(w);
}

// How many bands of ink lie one above the other between the top of a
// sheet and `bottom` (points), left of `right`: rows of pixels with ink,
// drawn without anti-aliasing at 300 dpi, and white rows between them.
long InkBands(const fs::path &pdf, long sheet, double right, double bottom) {
  const int dpi = 300;
  std::string s = std::to_string(sheet), out = pdf.string() + "-bands";
  CommandOutput("pdftoppm -gray -r " + std::to_string(dpi) + " -aa no -aaVector no -f " + s + " -l " + s +
                " -singlefile '" + pdf.string() + "' '" + out + "'");
  std::string pgm = ReadFile(out + ".pgm");
  std::istringstream head(pgm);
  std::string magic;
  int w, h, max;
  head >> magic >> w >> h >> max;
  size_t data = pgm.size() - size_t(w) * size_t(h);
  long bands = 0;
  bool inked = false;
  for (int y = 0; y < std::min(h, int(bottom * dpi / 72)); y++) {
    bool ink = false;
    for (int x = 0; x < std::min(w, int(right * dpi / 72)) && !ink; x++)
      ink = static_cast<unsigned char>(pgm[data + size_t(y) * size_t(w) + size_t(x)]) < 128;
    bands += ink && !inked;
    inked = ink;
  }
  return bands;
}

// A page a little longer than a slot's lines (up to a tenth more than
// its nominal page) stays on its one slot, its lines closed up so that
// none touches the next: as many bands of ink as it has lines with text.
TEST_F(Pdf, PageALittleLongerStaysOnItsSlot) {
  const struct {
    const char *name;
    std::vector<std::string> args;  // after --pdf; the input is d.c
    std::string input;
    long sheets, lines;  // of the first page
    double right;        // of its slot
  } kCases[] = {
      // a record of two lines closes the page with one line over its 60
      {"one_line_over", {"d.c", "50", "60"}, Lines(55) + std::string(60, 'w') + "\n" + Lines(10), 2, 61, 595},
      // two pages a sheet, whose height sets the size: 66 lines
      {"a_tenth_over_two_up", {"--up=2", "d.c", "50", "60"}, Lines(55) + std::string(43 * 7 - 1, 'w') + "\n" + Lines(9), 1,
       66, 421},
  };
  for (const auto &c : kCases) {
    TempDir dir;
    WriteFile(dir / "d.c", c.input);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--pdf", "--quiet", "--paper=a4", "--output=l.pdf"});
    ASSERT_EQ(1, RunQlncl(dir.path(), args).status) << c.name;
    fs::path pdf = dir / "l.pdf";
    EXPECT_EQ(std::to_string(c.sheets), Info(pdf, "Pages")) << c.name;
    Found outside = FoundIn(BoxesOfSheet(pdf, 1).outside);
    ASSERT_FALSE(outside.empty()) << c.name << ": no folio";
    EXPECT_EQ(c.lines, InkBands(pdf, 1, c.right, std::get<0>(outside[0]))) << c.name;
    auto lines = LinesOfSheet(pdf, 1);
    ASSERT_GE(lines.size(), size_t(c.lines)) << c.name;
    EXPECT_TRUE(lines[size_t(c.lines) - 1].second.starts_with("---")) << c.name << ": the page's closing rule";
  }
}

// Every slot's folio stands under the middle of its grid, outside it:
// the page's number in the document and the document's pages, those a
// selection left out counted too, checked where pdftotext finds them.
TEST_F(Pdf, Folios) {
  const struct {
    std::vector<std::string> args;  // after --pdf --output=f.pdf
    std::vector<std::vector<std::string>> folios;  // of each sheet
  } kCases[] = {
      {{"a.c"}, {{"1 / 3"}, {"2 / 3"}, {"3 / 3"}}},
      {{"--pages=2-3", "a.c"}, {{"2 / 3"}, {"3 / 3"}}},
      {{"--pages=1", "a.c"}, {{"1 / 3"}}},
      {{"--up=2", "a.c"}, {{"1 / 3", "2 / 3"}, {"3 / 3"}}},
      {{"--up=4", "a.c", "b.c"}, {{"1 / 4", "2 / 4", "3 / 4", "4 / 4"}}},
      {{"--contents", "a.c", "b.c"}, {{"1 / 5"}, {"2 / 5"}, {"3 / 5"}, {"4 / 5"}, {"5 / 5"}}},
  };
  TempDir dir;
  WriteFile(dir / "a.c", Lines(130));  // 3 pages of 60 lines
  WriteFile(dir / "b.c", Lines(3));
  for (const auto &c : kCases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--pdf", "--quiet", "--output=f.pdf"});
    std::string what = args[3];
    ASSERT_EQ(1, RunQlncl(dir.path(), args).status) << what;
    fs::path pdf = dir / "f.pdf";
    ASSERT_EQ(std::to_string(c.folios.size()), Info(pdf, "Pages")) << what;
    for (size_t sheet = 1; sheet <= c.folios.size(); sheet++) {
      Found grid = FoundOnSheet(pdf, long(sheet)), outside = FoundIn(BoxesOfSheet(pdf, long(sheet)).outside);
      std::vector<std::string> folios;
      for (size_t i = 0; i + 2 < outside.size(); i += 3) {
        const auto &[y, x0, x1, number] = outside[i];
        const auto &[sy, slash_x0, slash_x1, slash] = outside[i + 1];
        folios.push_back(number + " " + slash + " " + std::get<3>(outside[i + 2]));
        // the page's file line is the nearest above: the slash stands under
        // the middle of it, from "File:" to the end of "Page: n"
        double slash_at = (slash_x0 + slash_x1) / 2, cell = slash_x1 - slash_x0, file_y = -1, middle = 0;
        for (size_t g = 0; g + 1 < grid.size(); g++) {
          const auto &[gy, gx0, gx1, text] = grid[g];
          if (text != "File:" || gy > y || gy < file_y || gx0 > slash_at) continue;
          for (size_t e = g + 1; e < grid.size() && std::get<0>(grid[e]) == gy; e++)
            if (std::get<3>(grid[e]) == "Page:" && e + 1 < grid.size())
              file_y = gy, middle = (gx0 + std::get<2>(grid[e + 1])) / 2;
        }
        ASSERT_GE(file_y, 0) << what << " sheet " << sheet << ": no file line above " << folios.back();
        EXPECT_NEAR(middle, slash_at, cell) << what << " sheet " << sheet << " " << folios.back();
        // under the page's closing rule, and no line of the grid near it
        std::string last;
        double last_y = -1;
        for (const auto &[gy, gx0, gx1, text] : grid) {
          if (gx0 >= std::get<2>(outside[i + 2]) || gx1 <= x0) continue;
          EXPECT_FALSE(std::abs(gy - y) < 6) << what << ": the folio " << folios.back() << " on the grid's " << text;
          if (gy > file_y && gy < y && gy > last_y) last_y = gy, last = text;
        }
        EXPECT_TRUE(last.starts_with("----")) << what << ": " << folios.back() << " under " << last;
        EXPECT_LT(y, 841.89) << what;
      }
      EXPECT_EQ(c.folios[sheet - 1], folios) << what << " sheet " << sheet;
    }
  }
}

// The line and page length the banner shows.
std::pair<int, int> Lengths(const std::string &banner) {
  int line = 0, page = 0;
  size_t at = banner.find("Line Length: ");
  if (at != std::string::npos) std::sscanf(banner.c_str() + at, "Line Length: %d\tPage Length: %d", &line, &page);
  return {line, page};
}

// --landscape at one page a sheet and no line length given: the page
// fills the turned sheet, in glyphs as large as on the upright one: the
// file line's "Page: 1" ends within a cell of the right margin, the
// closing rule within a line of the bottom one.  Given lengths stand.
TEST_F(Pdf, LandscapeFillsTheSheet) {
  TempDir dir;
  std::string input;
  for (int i = 1; i <= 100; i++) input += "line " + std::to_string(i) + "\n";
  WriteFile(dir / "n.txt", input);
  RunResult upright = RunQlncl(dir.path(), {"--pdf", "--paper=a4", "--output=u.pdf", "n.txt"});
  RunResult turned = RunQlncl(dir.path(), {"--pdf", "--paper=a4", "--landscape", "--output=t.pdf", "n.txt"});
  ASSERT_EQ(1, upright.status);
  ASSERT_EQ(1, turned.status);
  EXPECT_EQ(std::pair(80, 60), Lengths(upright.out));
  auto [line, page] = Lengths(turned.out);
  EXPECT_GT(line, 100);
  EXPECT_LT(page, 60);

  Found u = FoundOnSheet(dir / "u.pdf", 1), t = FoundOnSheet(dir / "t.pdf", 1);
  ASSERT_FALSE(u.empty() || t.empty());
  double cell = (std::get<2>(u[0]) - std::get<1>(u[0])) / 5, turned_cell = (std::get<2>(t[0]) - std::get<1>(t[0])) / 5;
  EXPECT_GE(turned_cell, cell * 0.999) << "glyphs smaller than on the upright sheet";
  EXPECT_LE(turned_cell, cell * 1.02);
  auto page_number = std::find_if(t.begin(), t.end(), [](const auto &w) { return std::get<3>(w) == "1"; });
  ASSERT_NE(t.end(), page_number);
  const double right = 841.89 - 36, bottom = 595.276 - 36;
  EXPECT_LE(std::get<2>(*page_number), right + 0.01);
  EXPECT_GT(std::get<2>(*page_number), right - turned_cell);
  auto date = std::find_if(t.begin(), t.end(), [](const auto &w) { return std::get<3>(w) == "Print"; });
  ASSERT_NE(t.end(), date);
  double pitch = std::get<0>(*date) - std::get<0>(t[0]);  // the file line and the date line
  double last = std::get<0>(t.back());                   // the closing rule
  EXPECT_LT(last, bottom) << "below the bottom margin";
  EXPECT_GT(last + 2 * pitch, bottom) << "room for another line";

  for (std::vector<std::string> given : {std::vector<std::string>{"n.txt", "80", "60"}, {"--up=2", "n.txt"}}) {
    given.insert(given.begin(), {"--pdf", "--landscape", "--output=g.pdf"});
    RunResult r = RunQlncl(dir.path(), given);
    ASSERT_EQ(1, r.status) << r.err;
    EXPECT_EQ(std::pair(80, 60), Lengths(r.out)) << given[3];
  }
}

// A text run never loads the PDF libraries, nor a run of files the git
// library, nor a run of files without an ACL beyond their bits libacl.
TEST(TextRun, LoadsNoPdfLibrary) {
  TempDir dir;
  WriteFile(dir / "d.c", "text\n");
  RunResult r = RunQlncl(dir.path(), {"--quiet", "d.c"}, {.env = {"LD_DEBUG=libs"}});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("libc.so")) << "the loader told nothing";
  for (const char *lib :
       {"libfontconfig", "libharfbuzz", "libz.so", "libpaper", "qlncl-pdf", "libQt5", "KF5", "qlncl-highlight", "libgit2",
        "qlncl-git", "libacl", "qlncl-acl"})
    EXPECT_EQ(std::string::npos, r.err.find(lib)) << lib << " was loaded";
}

}  // namespace
