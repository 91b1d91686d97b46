// Highlighting whatever the input: bounded in work, told on the console
// in the tool's own lines only; a page kept by --pages styled as it is in
// the whole document; the contents listing plain.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "helpers.h"

namespace {

class Highlight : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef QLNCL_HIGHLIGHT
    GTEST_SKIP() << "built without highlighting";
#endif
    if (std::system("command -v pdftoppm > /dev/null") != 0) GTEST_SKIP() << "poppler-utils are not installed";
  }
};

// A sheet's pixels, drawn without anti-aliasing.
std::string Sheet(const fs::path &pdf, long sheet) {
  std::string s = std::to_string(sheet), out = pdf.string() + "-" + s;
  CommandOutput("pdftoppm -r 60 -aa no -aaVector no -f " + s + " -l " + s + " -singlefile '" + pdf.string() + "' '" +
                out + "'");
  return ReadFile(out + ".ppm");
}

long Sheets(const fs::path &pdf) {
  return std::atol(CommandOutput("pdfinfo '" + pdf.string() + "' | sed -n 's/^Pages: *//p'").c_str());
}

std::vector<std::string> LinesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string Repeated(const std::string &s, int n) {
  std::string all;
  for (int i = 0; i < n; i++) all += s;
  return all;
}

struct CutCase {
  const char *name;
  std::string file, source;
};

// Inputs on which the library's rules cost seconds a file and more: a
// Markdown fence, nested comments, a Properties line without '='.
const CutCase kCuts[] = {
    {"markdown_fence", "f.md", std::string(8000, '`') + "\n" + Repeated("x\n", 300)},
    {"nested_comments", "m.rs", Repeated(Repeated("/*", 500) + "\n", 1000)},
    {"properties_line", "p.properties", std::string(20000, 'a') + "\n"},
};

void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

class Cut : public Highlight, public ::testing::WithParamInterface<CutCase> {};

// A line past the cap is highlighted up to it and told once, on a line
// that names the file and the line; --quiet tells nothing.
TEST_P(Cut, LongLineToldOnce) {
  const CutCase &c = GetParam();
  TempDir dir;
  WriteFile(dir / c.file, c.source);
  RunResult r = RunQlncl(dir.path(), {"--pdf", "--output=x.pdf", c.file});
  ASSERT_EQ(1, r.status) << r.err;
  std::vector<std::string> told = LinesOf(r.err);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ("qlncl: " + c.file +
                ": line 1: highlighted up to its 512th character, the rest of it plain, as every longer line of the file",
            told[0]);
  // and past the file's bound, where what the rest costs tells it so
  for (size_t i = 1; i < told.size(); i++)
    EXPECT_TRUE(std::regex_match(told[i], std::regex("qlncl: " + c.file + ": line [0-9]+: highlighting ends here, "
                                                     "past its bound of (time|state|memory); the rest is drawn plain")))
        << told[i];
  EXPECT_LE(told.size(), 2u) << r.err;
  RunResult quiet = RunQlncl(dir.path(), {"--pdf", "--quiet", "--output=q.pdf", c.file});
  EXPECT_EQ(1, quiet.status);
  EXPECT_EQ("", quiet.err);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Cut, ::testing::ValuesIn(kCuts),
                         [](const auto &info) { return std::string(info.param.name); });

// A notice told while a document's banner is written, both to one file,
// comes after the From line of its file, each a whole line of its own.
TEST_F(Highlight, NoticeInOrderWithTheBanner) {
  TempDir dir;
  WriteFile(dir / "a.py", "x = '" + std::string(600, 'a') + "'\n");
  WriteFile(dir / "b.py", "y = 1\n");
  std::string console =
      CommandOutput("cd '" + dir.path().string() + "' && " QLNCL_BIN " --pdf --output=x.pdf a.py b.py 2>&1");
  std::vector<std::string> told = LinesOf(console);
  auto at = [&](const std::string &line) { return std::find(told.begin(), told.end(), line) - told.begin(); };
  long notice = at("qlncl: a.py: line 1: highlighted up to its 512th character, the rest of it plain, as every longer "
                   "line of the file");
  ASSERT_LT(size_t(notice), told.size()) << console;
  EXPECT_LT(at("From File: a.py"), notice);
  EXPECT_LT(size_t(at("From File: b.py")), told.size());
  EXPECT_LT(size_t(at("Processed 2 Lines")), told.size());
}

// Comments nested deeper on every line cost more on each line than on the
// one before: the file goes past its bound, which is told, and what
// follows is drawn plain, its last sheet as with --highlight=none.
TEST_F(Highlight, NestingPastTheBoundDrawnPlain) {
  TempDir dir;
  WriteFile(dir / "m.rs", Repeated(Repeated("/*", 200) + "\n", 4000));
  RunResult r = RunQlncl(dir.path(), {"--pdf", "--output=styled.pdf", "m.rs"});
  ASSERT_EQ(1, r.status) << r.err;
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--pdf", "--quiet", "--highlight=none", "--output=plain.pdf", "m.rs"}).status);
  EXPECT_TRUE(std::regex_search(r.err, std::regex("^qlncl: m\\.rs: line [0-9]+: highlighting ends here, past its "
                                                  "bound of (state|time); the rest is drawn plain\n$")))
      << r.err;
  long last = Sheets(dir / "plain.pdf");
  ASSERT_GT(last, 1);
  EXPECT_TRUE(Sheet(dir / "styled.pdf", last) == Sheet(dir / "plain.pdf", last));
  EXPECT_FALSE(Sheet(dir / "styled.pdf", 1) == Sheet(dir / "plain.pdf", 1)) << "the first sheet is highlighted";
}

// A definition of the user's own that the library complains of as it loads.
const std::string kBroken =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE language>\n"
    "<language name=\"Broken\" section=\"Other\" extensions=\"*.brk\" version=\"1\" kateversion=\"5.0\">\n"
    "<highlighting><contexts><context name=\"a\" attribute=\"Normal\" lineEndContext=\"#stay\">"
    "<RegExpr attribute=\"Normal\" context=\"nowhere\" String=\"((\"/></context></contexts>"
    "<itemDatas><itemData name=\"Normal\" defStyleNum=\"dsNormal\"/></itemDatas></highlighting></language>\n";

// A definition of the user's own (XDG_DATA_HOME) that Qt complains of:
// one line of the tool's, naming the file and the line, and nothing of
// Qt's; the file is drawn plain.  --quiet tells nothing.
TEST_F(Highlight, QtToldOnlyThroughTheTool) {
  TempDir dir;
  fs::create_directories(dir / "data/org.kde.syntax-highlighting/syntax");
  WriteFile(dir / "data/org.kde.syntax-highlighting/syntax/broken.xml", kBroken);
  WriteFile(dir / "t.brk", "abc\ndef\n");
  RunOptions env{.env = {"XDG_DATA_HOME=" + (dir / "data").string()}};
  RunResult r = RunQlncl(dir.path(), {"--pdf", "--output=t.pdf", "t.brk"}, env);
  ASSERT_EQ(1, r.status) << r.err;
  std::vector<std::string> told = LinesOf(r.err);
  ASSERT_EQ(1u, told.size()) << r.err;
  EXPECT_EQ(0u, told[0].find("qlncl: t.brk: line 1: highlighting ends here, Qt failed: ")) << told[0];
  EXPECT_NE(std::string::npos, told[0].find("; the rest is drawn plain")) << told[0];
  RunResult quiet = RunQlncl(dir.path(), {"--pdf", "--quiet", "--output=q.pdf", "t.brk"}, env);
  EXPECT_EQ(1, quiet.status);
  EXPECT_EQ("", quiet.err);
}

// A message Qt makes fatal (QT_FATAL_WARNINGS) fails the run, told in
// the tool's form; no listing is left.
TEST_F(Highlight, QtFatalFailsTheRun) {
  TempDir dir;
  fs::create_directories(dir / "data/org.kde.syntax-highlighting/syntax");
  WriteFile(dir / "data/org.kde.syntax-highlighting/syntax/broken.xml", kBroken);
  WriteFile(dir / "t.brk", "abc\n");
  RunResult r = RunQlncl(dir.path(), {"--pdf", "--quiet", "--output=t.pdf", "t.brk"},
                         {.env = {"XDG_DATA_HOME=" + (dir / "data").string(), "QT_FATAL_WARNINGS=1"}});
  EXPECT_NE(0, r.status);
  EXPECT_NE(1, r.status);
  EXPECT_EQ(0u, r.err.find("qlncl: highlighting: Qt failed: ")) << r.err;
  EXPECT_FALSE(fs::exists(dir / "t.pdf"));
}

// Relative entries of XDG_DATA_HOME and XDG_DATA_DIRS are left out: no
// definition is loaded from the current directory.
TEST_F(Highlight, RelativeDataDirectoriesIgnored) {
  TempDir dir;
  fs::create_directories(dir / "rel/org.kde.syntax-highlighting/syntax");
  WriteFile(dir / "rel/org.kde.syntax-highlighting/syntax/broken.xml", kBroken);  // told if it is loaded
  WriteFile(dir / "t.brk", "abc\n");
  for (const std::vector<std::string> &env : std::vector<std::vector<std::string>>{
           {"XDG_DATA_HOME=rel"}, {"XDG_DATA_HOME=./rel"}, {"XDG_DATA_HOME", "XDG_DATA_DIRS=rel:/usr/share"}}) {
    RunResult r = RunQlncl(dir.path(), {"--pdf", "--output=t.pdf", "t.brk"}, {.env = env});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.err) << env.back();
  }
}

struct PagesCase {
  const char *name;
  std::vector<std::string> args;  // before --pages
  std::string pages;
  long whole_sheet;  // the same page in the whole document
};

// A comment that begins on the first page of a listing and runs onto the
// next; a short file before it in a document.
const std::string kComment = "int a;\n/* one\n   two\n   three\n   four\n   five\n   six\n   seven */\nint b;\n";

const PagesCase kPages[] = {
    {"second_page", {"c.c", "50", "10"}, "2", 2},
    {"listing_begun_on_a_dropped_page", {"a.py", "c.c", "50", "10"}, "3", 3},
    {"last_page_with_contents", {"--contents", "a.py", "c.c", "50", "10"}, "r1", 4},
    {"pages_of_two_listings", {"a.py", "c.c", "50", "10"}, "1,3", 3},
};

void PrintTo(const PagesCase &c, std::ostream *os) { *os << c.name; }

class Pages : public Highlight, public ::testing::WithParamInterface<PagesCase> {};

// The last kept page looks exactly as it does in the whole document.
TEST_P(Pages, KeptPageAsInTheWholeDocument) {
  const PagesCase &c = GetParam();
  TempDir dir;
  WriteFile(dir / "c.c", kComment);
  WriteFile(dir / "a.py", "def f():\n    \"\"\"a\n    b\"\"\"\n");
  std::vector<std::string> whole = {"--pdf", "--quiet", "--output=whole.pdf"}, part = {"--pdf", "--quiet"};
  whole.insert(whole.end(), c.args.begin(), c.args.end());
  part.insert(part.end(), c.args.begin(), c.args.end());
  part.insert(part.begin() + 2, {"--pages=" + c.pages, "--output=part.pdf"});
  ASSERT_EQ(1, RunQlncl(dir.path(), whole).status);
  RunResult r = RunQlncl(dir.path(), part);
  ASSERT_EQ(1, r.status) << r.err;
  std::string kept = Sheet(dir / "part.pdf", Sheets(dir / "part.pdf"));
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(Sheet(dir / "whole.pdf", c.whole_sheet) == kept);
}

INSTANTIATE_TEST_SUITE_P(Selections, Pages, ::testing::ValuesIn(kPages),
                         [](const auto &info) { return std::string(info.param.name); });

// Inputs whose lines go to the highlighter in many batches: comments and
// strings across their bounds, a state that never comes back to the
// start, one that comes back on almost every line, several files.
struct ThreadsCase {
  const char *name;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> options = {};
};

std::string Code(int lines) {
  std::string all;
  for (int i = 0; i < lines; i++)
    all += i % 7 == 0   ? "  /* step " + std::to_string(i) + " */ x += \"a\\\"b\";\n"
           : i % 5 == 0 ? "// note " + std::to_string(i) + " 'c'\n"
                        : "  if (x < " + std::to_string(i) + ") return f(x, 'q');\n";
  return all;
}

std::vector<ThreadsCase> ThreadsCases() {
  std::string comments, raw = "auto s = R\"x(\n", python = "def f():\n    \"\"\"\n";
  for (int i = 0; i < 3; i++) comments += Code(700) + "/*\n" + Repeated("   a comment with \"quotes\" and 'x'\n", 1500) + "*/\n";
  raw += Repeated("if (a) { \"not code\" }\n", 2500) + ")x\";\n" + Code(2000);
  python += Repeated("    text 'x' \"y\"\n", 1500) + "    \"\"\"\n" + Repeated("    return 'x'  # y\n", 2000);
  std::string wide = Code(2500) + std::string(600, 'w') + "\n" + Code(2500) + "x = \"" + std::string(700, 's') + "\n" +
                     Code(100);
  std::vector<ThreadsCase> cases = {
      {"comments_across_batches", {{"c.c", comments}}},
      {"raw_string_across_batches", {{"r.cpp", raw}}},
      {"never_back_to_the_start", {{"n.c", "/*\n" + Repeated("int a = 'x'; \"s\"\n", 6000)}}},
      {"back_to_the_start_often", {{"o.c", Code(8000)}}},
      {"long_lines_in_later_batches", {{"w.c", wide}}},
      {"a_line_longer_than_a_batch", {{"l.c", Code(1500) + "/*\n" + std::string(200000, 'c') + "\n" + Repeated("int 'x' \"y\"\n", 3000) + "*/\n" + Code(2000)}}},
      {"several_files", {{"a.c", comments}, {"b.cpp", raw}, {"c.py", python}, {"d.c", Code(300)}}, {"--contents"}},
      {"pages_kept_of_several", {{"a.c", comments}, {"c.py", python}}, {"--pages=40-90,200-"}},
      {"two_up", {{"r.cpp", raw}}, {"--up=2"}},
  };
  for (const char *f : {"tabs.c", "two-pages.c", "wc.c", "wide.txt"})
    cases.push_back({f, {{f, Fixture(f)}}});
  return cases;
}

void PrintTo(const ThreadsCase &c, std::ostream *os) { *os << c.name; }

class Threads : public Highlight, public ::testing::WithParamInterface<ThreadsCase> {};

// Styled in several threads, every sheet is byte for byte what one
// thread draws, and the console is told the same.
TEST_P(Threads, SheetsAsOneThreadDrawsThem) {
  const ThreadsCase &c = GetParam();
  TempDir dir;
  std::vector<std::string> args = c.options;
  for (const auto &[name, text] : c.files) WriteFile(dir / name, text), args.push_back(name);
  auto run = [&](const std::string &threads) {
    std::vector<std::string> all = {"--pdf", "--output=" + threads + ".pdf"};
    all.insert(all.end(), args.begin(), args.end());
    RunResult r = RunQlncl(dir.path(), all, {.env = {"QLNCL_STYLING_THREADS=" + threads}});
    EXPECT_EQ(1, r.status) << r.err;
    return std::make_pair(ReadFile(dir / (threads + ".pdf")), r.err);
  };
  auto one = run("1");
  ASSERT_GT(one.first.size(), 1000u);
  for (const char *threads : {"2", "4"}) {
    auto several = run(threads);
    EXPECT_TRUE(several.first == one.first) << threads << " threads: the sheets differ";
    EXPECT_EQ(one.second, several.second) << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Threads, ::testing::ValuesIn(ThreadsCases()), [](const auto &info) {
  std::string name = info.param.name;
  std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return name;
});

// The contents listing is plain whatever the language: a quote in a file
// name starts no string.
TEST_F(Highlight, ContentsPlainWithALanguage) {
  TempDir dir;
  WriteFile(dir / "say\"hi\".c", "int a;\n");
  WriteFile(dir / "b.c", "int b;\n");
  std::vector<std::string> files = {"--contents", "say\"hi\".c", "b.c"};
  std::vector<std::string> styled = {"--pdf", "--quiet", "--language=C", "--output=styled.pdf"};
  std::vector<std::string> plain = {"--pdf", "--quiet", "--highlight=none", "--output=plain.pdf"};
  styled.insert(styled.end(), files.begin(), files.end());
  plain.insert(plain.end(), files.begin(), files.end());
  ASSERT_EQ(1, RunQlncl(dir.path(), styled).status);
  ASSERT_EQ(1, RunQlncl(dir.path(), plain).status);
  EXPECT_TRUE(Sheet(dir / "styled.pdf", 1) == Sheet(dir / "plain.pdf", 1));
  EXPECT_FALSE(Sheet(dir / "styled.pdf", 2) == Sheet(dir / "plain.pdf", 2)) << "the listings are highlighted";
}

}  // namespace
