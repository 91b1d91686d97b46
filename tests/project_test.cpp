// Several files in one run: each listed beside itself exactly as a run of
// that one file lists it, or all of them into one document; the contents
// listing and page selection.

#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>

#include "helpers.h"
#include "listing/document.h"

namespace {

// The files every case starts from.
const std::map<std::string, std::string> kFiles = {
    {"a.c", Fixture("wc.c")},
    {"b.c", Fixture("two-pages.c")},
    {"c.c", Fixture("tabs.c")},
    {"--x.c", "a file named like an option\n"},
    {"2024-notes.txt", "a file named like a number\n"},
    {"with blank.c", "a name with a blank\n"},
    {"日本.c", "a name in UTF-8\n"},
    {"logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
};

void Populate(const TempDir &dir) {
  for (const auto &[name, text] : kFiles) WriteFile(dir / name, text);
  fs::create_directory(dir / "src");
}

// What a run of the tool on one file with `args` lists it to.
std::string Alone(const std::vector<std::string> &args, const std::string &listing) {
  TempDir dir;
  Populate(dir);
  RunResult r = RunQlncl(dir.path(), args);
  EXPECT_EQ(1, r.status) << r.err;
  return ReadFile(dir / listing);
}

// The listings of several files in one document: one form feed line
// between them.
std::string Joined(const std::vector<std::string> &listings) {
  std::string doc;
  for (const std::string &l : listings) doc += (doc.empty() ? "" : "\f\n") + l;
  return doc;
}

struct EachCase {
  const char *name;
  std::vector<std::string> args;
  // each listing made, and the arguments of the run of one file that
  // makes it the same
  std::vector<std::pair<std::string, std::vector<std::string>>> listings;
  int status = 1;
  std::string err = "";
};

const EachCase kEach[] = {
    {"two_files", {"a.c", "b.c"}, {{"a.qln", {"a.c"}}, {"b.qln", {"b.c"}}}},
    {"settings_after_three_files",
     {"a.c", "b.c", "c.c", "50", "10", "2", "1", "Header"},
     {{"a.qln", {"a.c", "50", "10", "2", "1", "Header"}},
      {"b.qln", {"b.c", "50", "10", "2", "1", "Header"}},
      {"c.qln", {"c.c", "50", "10", "2", "1", "Header"}}}},
    {"options_between_files",
     {"a.c", "--tabs=8", "c.c", "--quiet"},
     {{"a.qln", {"--tabs=8", "a.c"}}, {"c.qln", {"--tabs=8", "c.c"}}}},
    {"dash_dash_before_a_file_like_an_option",
     {"a.c", "--", "--x.c", "60"},
     {{"a.qln", {"a.c", "60"}}, {"--x.qln", {"--", "--x.c", "60"}}}},
    {"dot_slash_before_a_file_like_a_number",
     {"a.c", "./2024-notes.txt", "60"},
     {{"a.qln", {"a.c", "60"}}, {"./2024-notes.qln", {"./2024-notes.txt", "60"}}}},
    {"names_with_blanks_and_utf8",
     {"with blank.c", "日本.c"},
     {{"with blank.qln", {"with blank.c"}}, {"日本.qln", {"日本.c"}}}},
    {"unreadable_one_among_others",
     {"a.c", "nope.c", "b.c"},
     {{"a.qln", {"a.c"}}, {"b.qln", {"b.c"}}},
     255,
     "Cannot open the specified file: nope.c\n"},
    {"binary_and_empty_directory_left_out",
     {"a.c", "logo.png", "src"},
     {{"a.qln", {"a.c"}}},
     1,
     "qlncl: src: holds no file to list\nqlncl: logo.png: not text, left out\n"},
    {"pages_past_one_listing_named",
     {"--pages=3", "a.c", "b.c", "50", "10"},
     {{"a.qln", {"--pages=3", "a.c", "50", "10"}}},
     255,
     "qlncl: --pages: keeps no page of b.qln\n"},
#ifdef QLNCL_PDF
    {"pdf_each", {"--pdf", "a.c", "b.c", "60"}, {{"a.pdf", {"--pdf", "a.c", "60"}}, {"b.pdf", {"--pdf", "b.c", "60"}}}},
#endif
    {"all_lists_the_binary",
     {"--all", "a.c", "logo.png", "src"},
     {{"a.qln", {"a.c"}}, {"logo.qln", {"logo.png"}}},
     1,
     "qlncl: src: holds no file to list\n"},
};

void PrintTo(const EachCase &c, std::ostream *os) { *os << c.name; }

class EachBesideItself : public ::testing::TestWithParam<EachCase> {};

TEST_P(EachBesideItself, AsAlone) {
  const EachCase &c = GetParam();
  TempDir dir;
  Populate(dir);
  RunResult r = RunQlncl(dir.path(), c.args);
  EXPECT_EQ(c.status, r.status);
  EXPECT_EQ(c.err, r.err);
  for (const auto &[listing, alone] : c.listings)
    EXPECT_TRUE(SameBytes(Alone(alone, listing), ReadFile(dir / listing))) << listing;
  EXPECT_FALSE(fs::exists(dir / "nope.qln"));
}

INSTANTIATE_TEST_SUITE_P(Runs, EachBesideItself, ::testing::ValuesIn(kEach),
                         [](const auto &info) { return std::string(info.param.name); });

// Each listing's banner and report, as a run of one file shows them.
TEST(EachBesideItself, OneBannerAndReportEach) {
  TempDir dir;
  Populate(dir);
  RunResult r = RunQlncl(dir.path(), {"a.c", "b.c"});
  EXPECT_EQ(RunQlncl(dir.path(), {"a.c"}).out + RunQlncl(dir.path(), {"b.c"}).out, r.out);
}

// Where one listing goes to standard output, the console of every listing
// goes to standard error.
TEST(EachBesideItself, ConsoleOffStandardOutput) {
  TempDir dir;
  Populate(dir);
  WriteFile(dir / "in.txt", "from standard input\n");
  RunResult r = RunQlncl(dir.path(), {"a.c", "-", "b.c"}, {.stdin_from = (dir / "in.txt").string()});
  EXPECT_EQ(1, r.status) << r.err;
  RunResult alone = RunQlncl(dir.path(), {"-"}, {.stdin_from = (dir / "in.txt").string()});
  EXPECT_TRUE(SameBytes(alone.out, r.out));
  EXPECT_NE(std::string::npos, r.err.find("From File: a.c\n"));
}

struct DocumentCase {
  const char *name;
  std::vector<std::string> args;  // the document goes to doc.qln
  std::string list = "";          // list.txt, for --files-from
  std::vector<std::vector<std::string>> alone;  // the runs of one file whose listings it joins
};

const DocumentCase kDocuments[] = {
    {"two_files", {"a.c", "b.c"}, "", {{"a.c"}, {"b.c"}}},
    {"three_files_with_settings",
     {"a.c", "b.c", "c.c", "50", "12"},
     "",
     {{"a.c", "50", "12"}, {"b.c", "50", "12"}, {"c.c", "50", "12"}}},
    {"one_file_as_today", {"b.c", "50", "10"}, "", {{"b.c", "50", "10"}}},
    {"binary_and_empty_directory_left_out", {"a.c", "logo.png", "src", "b.c"}, "", {{"a.c"}, {"b.c"}}},
    {"files_from_lines", {"--files-from=list.txt"}, "with blank.c\n日本.c\n\nb.c", {{"with blank.c"}, {"日本.c"}, {"b.c"}}},
    {"files_from_nul",
     {"--files-from=list.txt", "--null", "40"},
     std::string("with blank.c\0日本.c\0b.c\0", 25),
     {{"with blank.c", "40"}, {"日本.c", "40"}, {"b.c", "40"}}},
    {"files_from_in_place", {"a.c", "--files-from=list.txt", "c.c"}, "b.c\n", {{"a.c"}, {"b.c"}, {"c.c"}}},
    {"files_from_several_in_place",
     {"c.c", "--files-from=list.txt", "a.c"},
     "b.c\nwith blank.c\n日本.c\n",
     {{"c.c"}, {"b.c"}, {"with blank.c"}, {"日本.c"}, {"a.c"}}},
};

void PrintTo(const DocumentCase &c, std::ostream *os) { *os << c.name; }

class OneDocument : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(OneDocument, ListingsJoined) {
  const DocumentCase &c = GetParam();
  TempDir dir;
  Populate(dir);
  WriteFile(dir / "list.txt", c.list);
  std::vector<std::string> args = {"--quiet", "--output=doc.qln"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunResult r = RunQlncl(dir.path(), args);
  EXPECT_EQ(1, r.status) << r.err;
  std::vector<std::string> listings;
  for (const std::vector<std::string> &alone : c.alone) {
    std::vector<std::string> one = {"--output=alone.qln"};
    one.insert(one.end(), alone.begin(), alone.end());
    EXPECT_EQ(1, RunQlncl(dir.path(), one).status);
    listings.push_back(ReadFile(dir / "alone.qln"));
  }
  EXPECT_TRUE(SameBytes(Joined(listings), ReadFile(dir / "doc.qln")));
}

INSTANTIATE_TEST_SUITE_P(Runs, OneDocument, ::testing::ValuesIn(kDocuments),
                         [](const auto &info) { return std::string(info.param.name); });

// The names come from standard input; the document goes to standard
// output, the console to standard error.
TEST(OneDocument, NamesFromStandardInputToStandardOutput) {
  TempDir dir;
  Populate(dir);
  WriteFile(dir / "list.txt", std::string("a.c\0b.c", 7));
  RunResult r = RunQlncl(dir.path(), {"--files-from=-", "--null", "--output=-"},
                         {.stdin_from = (dir / "list.txt").string()});
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(SameBytes(Joined({Alone({"a.c"}, "a.qln"), Alone({"b.c"}, "b.qln")}), r.out));
  EXPECT_NE(std::string::npos, r.err.find("From File: a.c\nFrom File: b.c\n  To File: -\n"));
}

TEST(OneDocument, Contents) {
  TempDir dir;
  Populate(dir);
  RunResult r = RunQlncl(dir.path(), {"--quiet", "--contents", "--output=doc.qln", "a.c", "b.c", "c.c", "50", "20"});
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_TRUE(SameBytes(ReadFile(Expected("contents-of-three-files.qln")), ReadFile(dir / "doc.qln")));
}

// A file that changed since its count fails the run, and nothing is
// written: a look at it is held (by strace: support/held-open) while it
// is changed.  The count keeps each file open for the listing as far as
// the limit on open files lets it (the look held is the listing's fstat
// of it), and opens the others again (the look held is that open).
struct ChangedCase {
  const char *name;
  const char *limit;   // shell commands before the run
  const char *change;  // while the look is held
  const char *held;    // the look: WHEN CALL, as held-open takes them
};

const ChangedCase kChanged[] = {
    {"kept_open_line_added", "", "echo two >> f.c", "3 newfstatat"},
    // as many bytes and lines, so that only its status tells
    {"kept_open_rewritten_alike", "", "printf \"eno\\n\" > f.c", "3 newfstatat"},
    {"opened_again_line_added", "ulimit -n 40;", "echo two >> f.c", "2 openat"},
    {"opened_again_rewritten_alike", "ulimit -n 40;", "printf \"eno\\n\" > f.c", "2 openat"},
};

class FileChangedSinceTheCount : public ::testing::TestWithParam<ChangedCase> {};

TEST_P(FileChangedSinceTheCount, FailsTheRun) {
  const ChangedCase &c = GetParam();
  TempDir dir;
  Populate(dir);
  WriteFile(dir / "f.c", "one\n");
  std::string when = c.held, call = when.substr(when.find(' ') + 1);
  when.resize(when.find(' '));
  std::string run = "cd '" + dir.path().string() + "' && sh '" QLNCL_TESTS "/support/held-open' f.c " + when + " '" +
                    c.change + "' '" + c.limit + " " QLNCL_BIN " --quiet --contents --output=doc.qln a.c f.c 2> err' " +
                    call;
  int status = std::system(run.c_str());
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (status == 77) GTEST_SKIP() << ReadFile(dir / "skip");
  EXPECT_EQ(255, status);
  EXPECT_EQ("qlncl: f.c: changed while it was listed\n", ReadFile(dir / "err"));
  EXPECT_FALSE(fs::exists(dir / "doc.qln"));
}

INSTANTIATE_TEST_SUITE_P(OneDocument, FileChangedSinceTheCount, ::testing::ValuesIn(kChanged),
                         [](const auto &info) { return std::string(info.param.name); });

// More files than the limit on open files lets the count keep open: those
// it keeps and those it opens again are listed alike, whatever the limit
// (hard, or a soft one the run may raise); so too without a count, the
// files opened ahead and those listed closed by the opener's thread.
TEST(OneDocument, ContentsOfMoreFilesThanDescriptors) {
  TempDir dir;
  std::string names;
  for (int i = 0; i < 150; i++) {
    std::string name = "f";
    name += std::to_string(1000 + i) + ".c";
    WriteFile(dir / name, std::string(size_t(i % 7), '\n') + "file " + std::to_string(i) + "\n");
    names += " " + name;
  }
  for (const char *contents : {"--contents", ""}) {
    auto run = [&](const std::string &limit, const std::string &doc) {
      std::string line = "cd '" + dir.path().string() + "' && " + limit + " SOURCE_DATE_EPOCH=1700000000 TZ=UTC " +
                         QLNCL_BIN " --quiet " + contents + " --output=" + doc + names + " 2> err";
      int status = std::system(line.c_str());
      EXPECT_EQ(1, WIFEXITED(status) ? WEXITSTATUS(status) : -1) << limit << ": " << ReadFile(dir / "err");
      return ReadFile(dir / doc);
    };
    std::string roomy = run("", "all.qln");
    EXPECT_NE(std::string::npos, roomy.find("file 149\n"));
    for (const char *limit : {"ulimit -n 40;", "ulimit -n 70;", "ulimit -n 120;", "ulimit -S -n 100;"})
      EXPECT_TRUE(SameBytes(roomy, run(limit, "limited.qln"))) << limit << " " << contents;
  }
}

// A FIFO cannot be counted and listed: refused before anything is read
// from it twice.
TEST(OneDocument, ContentsOfAFifoRefused) {
  TempDir dir;
  Populate(dir);
  ASSERT_EQ(0, mkfifo((dir / "f.c").c_str(), 0644));
  // a writer that waits for a reader no longer than the tests wait
  std::string feed = "cd '" + dir.path().string() + "' && timeout " + std::to_string(kWaitSeconds) +
                     " sh -c \"printf 'one\\n' > f.c\" > /dev/null 2>&1 &";
  ASSERT_EQ(0, std::system(feed.c_str()));
  RunResult r = RunQlncl(dir.path(), {"--quiet", "--contents", "--output=doc.qln", "a.c", "f.c"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("qlncl: f.c: not a regular file, that --contents and r in --pages can read twice\n", r.err);
  EXPECT_FALSE(fs::exists(dir / "doc.qln"));
  EXPECT_EQ("one\n", CommandOutput("timeout 10 cat '" + (dir / "f.c").string() + "'")) << "the writer's text was taken";
}

// A document of twenty files, counted ahead of their turn: f05.c, f08.c
// and f15.c are not text, and f12.c is what `twelve` makes it.  Their
// names, in order.
std::vector<std::string> Twenty(const TempDir &dir, const std::string &twelve) {
  std::vector<std::string> names;
  for (int i = 0; i < 20; i++) {
    std::string name = (i < 10 ? "f0" : "f") + std::to_string(i) + ".c";
    names.push_back(name);
    if (i == 12 && !twelve.empty()) continue;
    bool text = i != 5 && i != 8 && i != 15;
    WriteFile(dir / name, text ? std::string(size_t(i * 7), '\n') + "file " + std::to_string(i) + "\n"
                               : std::string("bin\0ary\n", 8));
  }
  if (!twelve.empty()) {
    EXPECT_EQ(0, std::system(("cd '" + dir.path().string() + "' && " + twelve).c_str()));
  }
  return names;
}

// Every file is told of in order, as the run takes its count, though the
// next ones are counted meanwhile: those left out as not text, then the
// first that fails the run, and nothing of those after it.
TEST(OneDocument, ContentsOfFilesCountedAheadToldInOrder) {
  TempDir dir;
  std::vector<std::string> args = {"--contents", "--output=doc.qln"};
  for (const std::string &name : Twenty(dir, "")) args.push_back(name);
  RunResult r = RunQlncl(dir.path(), args);
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_EQ("qlncl: f05.c: not text, left out\nqlncl: f08.c: not text, left out\nqlncl: f15.c: not text, left out\n",
            r.err);
  // as if only the text files were named
  std::vector<std::string> text = {"--quiet", "--contents", "--output=text.qln"};
  for (const std::string &name : Twenty(dir, "")) {
    if (name != "f05.c" && name != "f08.c" && name != "f15.c") text.push_back(name);
  }
  EXPECT_EQ(1, RunQlncl(dir.path(), text).status);
  EXPECT_TRUE(SameBytes(ReadFile(dir / "text.qln"), ReadFile(dir / "doc.qln")));

  TempDir fifo;
  args.resize(2);
  for (const std::string &name : Twenty(fifo, "mkfifo f12.c")) args.push_back(name);
  r = RunQlncl(fifo.path(), args);
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("qlncl: f05.c: not text, left out\nqlncl: f08.c: not text, left out\n"
            "qlncl: f12.c: not a regular file, that --contents and r in --pages can read twice\n",
            r.err);
  EXPECT_FALSE(fs::exists(fifo / "doc.qln"));
}

// Under a limit on address space the files are counted as they are
// listed, with no threads of their own, and the document is the same.
TEST(OneDocument, ContentsUnderALimitOnAddressSpace) {
#ifdef QLNCL_SANITIZE
  GTEST_SKIP() << "the sanitizers need more address space";
#endif
  TempDir dir;
  std::string names;
  for (const std::string &name : Twenty(dir, "")) names += " " + name;
  for (const char *limit : {"", "ulimit -v 32768 &&"}) {
    std::string run = "cd '" + dir.path().string() + "' && " + limit + " SOURCE_DATE_EPOCH=1700000000 TZ=UTC " +
                      QLNCL_BIN " --quiet --contents --output=" + (*limit ? "limited" : "roomy") + ".qln" + names +
                      " 2> err";
    int status = std::system(run.c_str());
    EXPECT_EQ(1, WIFEXITED(status) ? WEXITSTATUS(status) : -1) << limit << ReadFile(dir / "err");
  }
  EXPECT_TRUE(SameBytes(ReadFile(dir / "roomy.qln"), ReadFile(dir / "limited.qln")));
}

// A file gone between the run's look at it and its count, made while the
// files after it are counted: told at its turn, after the files before it.
TEST(OneDocument, ContentsOfAFileGoneBeforeItsCount) {
  TempDir dir;
  std::string names;
  for (const std::string &name : Twenty(dir, "echo twelve > f12.c")) names += " " + name;
  std::string run = "cd '" + dir.path().string() + "' && sh '" QLNCL_TESTS
                    "/support/held-open' f12.c 1 'rm f12.c' '" QLNCL_BIN " --contents --output=doc.qln" + names +
                    " > /dev/null 2> err'";
  int status = std::system(run.c_str());
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (status == 77) GTEST_SKIP() << ReadFile(dir / "skip");
  EXPECT_EQ(255, status);
  EXPECT_EQ("qlncl: f05.c: not text, left out\nqlncl: f08.c: not text, left out\n"
            "Cannot open the specified file: f12.c\n",
            ReadFile(dir / "err"));
  EXPECT_FALSE(fs::exists(dir / "doc.qln"));
}

// The pages of a document, split at the form feed lines between them.
std::vector<std::string> Pages(const std::string &doc) {
  std::vector<std::string> pages;
  size_t at = 0;
  for (size_t ff; (ff = doc.find("\f\n", at)) != std::string::npos; at = ff + 2) pages.push_back(doc.substr(at, ff - at));
  pages.push_back(doc.substr(at));
  return pages;
}

struct PagesCase {
  const char *name;
  std::string list;
  std::vector<int> kept;  // of the whole document's 11 pages
};

const PagesCase kPages[] = {
    {"one_page", "3", {3}},
    {"a_range", "2-4", {2, 3, 4}},
    {"the_last", "r1", {11}},
    {"from_the_end", "r3-", {9, 10, 11}},
    {"to_the_end", "8-", {8, 9, 10, 11}},
    {"first_and_last", "1-2,r2-", {1, 2, 10, 11}},
    {"overlapping_out_of_order", "r2-,1-3,2", {1, 2, 3, 10, 11}},
    {"deposit_of_a_short_document", "1-25,r25-", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"partly_past_the_end", "9-20", {9, 10, 11}},
    {"mixed_ends", "3-r4", {3, 4, 5, 6, 7, 8}},
};

void PrintTo(const PagesCase &c, std::ostream *os) { *os << c.name; }

class SelectedPages : public ::testing::TestWithParam<PagesCase> {};

// The kept pages are the document's pages as they are, one form feed line
// between them.
TEST_P(SelectedPages, KeepsThePagesAsTheyAre) {
  const PagesCase &c = GetParam();
  TempDir dir;
  Populate(dir);
  std::vector<std::string> files = {"a.c", "b.c", "c.c", "40", "14"};
  std::vector<std::string> whole = {"--quiet", "--output=whole.qln"}, kept = {"--quiet", "--output=kept.qln"};
  whole.insert(whole.end(), files.begin(), files.end());
  kept.push_back("--pages=" + c.list);
  kept.insert(kept.end(), files.begin(), files.end());
  ASSERT_EQ(1, RunQlncl(dir.path(), whole).status);
  ASSERT_EQ(1, RunQlncl(dir.path(), kept).status);
  std::vector<std::string> pages = Pages(ReadFile(dir / "whole.qln")), want;
  ASSERT_EQ(11u, pages.size());
  for (int k : c.kept) want.push_back(pages[size_t(k - 1)]);
  EXPECT_TRUE(SameBytes(Joined(want), ReadFile(dir / "kept.qln")));
}

INSTANTIATE_TEST_SUITE_P(Lists, SelectedPages, ::testing::ValuesIn(kPages),
                         [](const auto &info) { return std::string(info.param.name); });

// A single listing's pages are selected alike, each listing of a run by
// itself.
TEST(SelectedPages, EachListingByItself) {
  TempDir dir;
  Populate(dir);
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--quiet", "--pages=r1", "a.c", "b.c", "40", "14"}).status);
  for (const char *name : {"a", "b"}) {
    std::vector<std::string> pages = Pages(Alone({std::string(name) + ".c", "40", "14"}, std::string(name) + ".qln"));
    EXPECT_TRUE(SameBytes(pages.back(), ReadFile(dir / (std::string(name) + ".qln")))) << name;
  }
}

// A list of pages and ranges, however long, is merged once into the
// spans of the pages it keeps, in order; what lies before the first
// page keeps nothing.
TEST(SelectedPages, MergedOnce) {
  std::string sixty_thousand;
  for (int k = 60000; k >= 1; k--) sixty_thousand += std::to_string(k) + (k > 1 ? "," : "");
  const struct {
    std::string list;
    long pages;
    std::vector<std::pair<long, long>> spans;
  } cases[] = {
      {"5,1-2,3", 10, {{1, 3}, {5, 5}}},
      {"1-4,2-8,r2-", 10, {{1, 1L << 62}}},  // runs to the last page, whatever the count
      {"r3-r2,1", 10, {{1, 1}, {8, 9}}},
      {"7-,2", 0, {{2, 2}, {7, 1L << 62}}},  // an open range needs no count
      {"r20-r15,r1", 10, {{10, 10}}},
      {"r20-r5", 10, {{1, 6}}},
      {sixty_thousand, 53000, {{1, 60000}}},
      {sixty_thousand + ",r1", 70000, {{1, 60000}, {70000, 70000}}},
  };
  for (const auto &c : cases) {
    PageSelection selection;
    ASSERT_EQ(nullptr, selection.Read(c.list));
    EXPECT_EQ(c.spans, selection.Spans(c.pages)) << c.list.substr(0, 40);
  }
  PageSelection open;
  ASSERT_EQ(nullptr, open.Read("3-"));
  EXPECT_FALSE(open.CountsFromTheEnd()) << "an open range needs no count of the pages";
}

}  // namespace
