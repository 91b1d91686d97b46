// The page composer's pieces: rule lines, header block, the page loop.

#include <algorithm>
#include <climits>

#include "listing/chars.h"
#include "helpers.h"
#include "listing/page.h"

namespace {

std::string Spaces(size_t n) { return std::string(n, ' '); }
std::string Dashes(size_t n) { return std::string(n, '-'); }

struct BarCase {
  const char *name;
  int line_length, margin;
  std::string expected;
};

const BarCase kBars[] = {
    {"defaults", 80, 0, Dashes(80) + "\n"},
    {"never_below_48", 30, 0, Dashes(48) + "\n"},
    {"after_the_margin", 72, 2, Spaces(2) + Dashes(72) + "\n"},
    {"negative_margin_shortens", 80, -3, Dashes(77) + "\n"},
    {"negative_margin_down_to_48", 50, -10, Dashes(48) + "\n"},
    {"margin_over_40", 100, 45, Spaces(45) + Dashes(100) + "\n"},
};

void PrintTo(const BarCase &c, std::ostream *os) { *os << c.name; }

class RulesTest : public ::testing::TestWithParam<BarCase> {};

// The rule line of a layout.
std::string Bar(const Layout &l) {
  return CaptureComposed(l, [&](Composer &composer) { composer.PutBar(); });
}

TEST_P(RulesTest, Rules) {
  const BarCase &c = GetParam();
  EXPECT_TRUE(SameBytes(c.expected, Bar(Pinned({.ln_length = c.line_length, .lm_length = c.margin}))));
}

INSTANTIATE_TEST_SUITE_P(Bars, RulesTest, ::testing::ValuesIn(kBars),
                         [](const auto &info) { return std::string(info.param.name); });

struct HeaderCase {
  const char *name;
  int line_length, margin;
  std::string header, path;
  long page;
  std::string file_line;  // the first line of the block, without its line end
};

const HeaderCase kHeaders[] = {
    {"typical_use", 72, 2, "File Header", "filename.c", 1,
     "  File: filename.c" + Spaces(15) + "File Header" + Spaces(23) + "Page: 1"},
    {"defaults", 80, 0, "", "main.c", 1, "File: main.c" + Spaces(23 + 38) + "Page: 1"},
    {"narrow_page", 50, 0, "", "d.c", 2, "File: d.c" + Spaces(14 + 20) + "Page: 2"},
    {"page_number_takes_the_fill", 80, 0, "", "main.c", 10, "File: main.c" + Spaces(23 + 37) + "Page: 10"},
    {"header_set_a_third_in", 80, 0, "Report", "a.c", 1,
     "File: a.c" + Spaces(22) + "Report" + Spaces(36) + "Page: 1"},
    {"negative_margin_moves_page_left", 80, -3, "", "main.c", 1,
     "File: main.c" + Spaces(23 + 35) + "Page: 1"},
    {"fill_exactly_zero", 20, 0, "", "abc", 1, "File: abc" + Spaces(4) + "Page: 1"},
    {"too_wide_keeps_one_blank", 20, 0, "", "a-very-long-path-name.c", 1,
     "File: a-very-long-path-name.c Page: 1"},
    {"too_wide_with_header", 30, 0, "A long header string", "x.c", 100,
     "File: x.c" + Spaces(1) + "A long header string" + Spaces(1) + "Page: 100"},
    {"characters_not_bytes", 80, 0, "Übersicht", "ärger.c", 1,
     "File: ärger.c" + Spaces(20) + "Übersicht" + Spaces(31) + "Page: 1"},
    // Wide characters take two columns, combining marks none.
    {"wide_path_and_header", 80, 0, "日本語の見出し", "源码.c", 1,
     "File: 源码.c" + Spaces(18) + "日本語の見出し" + Spaces(29) + "Page: 1"},
    {"combining_marks_in_the_path", 40, 0, "", "cafe\u0301.c", 1,
     "File: cafe\u0301.c" + Spaces(10 + 11) + "Page: 1"},
    {"tab_and_form_feed_count_one", 40, 0, "a\tb\fc", "x.c", 1,
     "File: x.c" + Spaces(9) + "a\tb?c" + Spaces(10) + "Page: 1"},
    // a line end or form feed is shown as '?': the file line stays one line
    {"line_ends_in_path_and_header", 40, 0, "h\nh\r\n", "x\ny\r.c", 1,
     "File: x?y?.c" + Spaces(8) + "h?h??" + Spaces(8) + "Page: 1"},
};

void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.name; }

class HeaderBlockTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderBlockTest, Block) {
  const HeaderCase &c = GetParam();
  Layout l = Pinned({.ln_length = c.line_length, .lm_length = c.margin, .header = c.header});
  std::string out = CaptureComposed(l, [&](Composer &composer) { composer.PutHeaderBlock(c.path, c.page); });
  std::string margin = Spaces(size_t(std::max(0, c.margin)));
  std::string date = margin + "Print Date: " + kPinnedDate + "\n";
  EXPECT_TRUE(SameBytes(c.file_line + "\n" + date + Bar(l), out));
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderBlockTest, ::testing::ValuesIn(kHeaders),
                         [](const auto &info) { return std::string(info.param.name); });

// Wherever the page part fits, it ends at column margin + line length.
TEST(HeaderBlock, PageEndsAtTheLineLength) {
  for (int margin : {-5, 0, 3}) {
    for (int n = 40; n <= 120; n += 7) {
      for (long page : {1L, 9L, 10L, 999L}) {
        Layout l = Pinned({.ln_length = n, .lm_length = margin, .header = "Hdr"});
        std::string out = CaptureComposed(l, [&](Composer &composer) { composer.PutHeaderBlock("src/x.c", page); });
        std::string line = out.substr(0, out.find('\n'));
        EXPECT_EQ(n + margin, Columns(line)) << "margin " << margin << " width " << n << " page " << page;
        EXPECT_TRUE(line.ends_with(" Page: " + std::to_string(page)));
      }
    }
  }
}

// Each page of a listing begins with its own header block, as one made
// alone for that page: over the page numbers' 9 to 10 and 99 to 100
// (the blanks before "Page: " change), with a margin or none, and at a
// line length too wide for the block to be made once and copied.
TEST(HeaderBlock, EveryPageOfAListing) {
  std::string input;
  for (int i = 0; i < 150; i++) input += "x\n";
  for (Settings settings : {Settings{80, 5, 2}, Settings{40, 5, -2, 0, 0, "Head"}, Settings{5000, 5, 3}}) {
    Layout l = Pinned(settings);
    InStream in;
    LoadInput(in, input);
    std::string out = CaptureComposed(l, [&](Composer &composer) { composer.PutListing("d/f.c", in); });
    long pages = 1 + long(std::count(out.begin(), out.end(), '\f'));
    ASSERT_GE(pages, 150);
    size_t at = 0;
    for (long page = 1; page <= pages; page++) {
      std::string block = CaptureComposed(l, [&](Composer &composer) { composer.PutHeaderBlock("d/f.c", page); });
      at = out.find(block, at);
      ASSERT_NE(std::string::npos, at) << "line length " << settings.ln_length << ", page " << page;
      at += block.size();
    }
  }
}

// The file line's sums are made in 64 bits: at the largest line length
// and margin the page part still ends at their sum.
TEST(HeaderBlock, SpacingAtTheLargestSettings) {
  Layout l = Pinned({.ln_length = INT_MAX, .lm_length = INT_MAX});
  HeaderSpacing s = HeaderSpaces(l, long(INT_MAX) + 6 + 3, 0, 1);
  EXPECT_EQ(0, s.indent);
  EXPECT_EQ(long(INT_MAX) - 16, s.fill);
}

TEST(PutTopMargin, OnlyNewlines) {
  auto top = [](int lines) {
    Layout l = Pinned({.tm_length = lines});
    return CaptureComposed(l, [&](Composer &composer) { composer.PutTopMargin(); });
  };
  EXPECT_EQ("\n\n\n", top(3));
  EXPECT_EQ("", top(-2));
}

// Listings are values: several made in one process, one after another in
// either order, are each byte for byte what a run of the tool makes.
TEST(PutListing, SeveralInOneProcess) {
  struct Listing {
    std::string path, input;
    Settings settings;
    const char *expected;
  } listings[] = {
      {"filename.c", Fixture("wc.c"), {72, 55, 2, 1, 0, "File Header"}, "typical-use.qln"},
      {"ring.c", Fixture("tabs.c"), {.tb_length = 8}, "tabs-8.qln"},
      {"d.c", Fixture("two-pages.c"), {.ln_length = 50, .pg_length = 10}, "two-pages.qln"},
  };
  for (bool reversed : {false, true}) {
    if (reversed) std::reverse(std::begin(listings), std::end(listings));
    for (const Listing &l : listings) {
      Layout layout = Pinned(l.settings);
      InStream in;
      LoadInput(in, l.input);
      std::string out = CaptureComposed(layout, [&](Composer &composer) { composer.PutListing(l.path, in); });
      EXPECT_TRUE(SameBytes(ReadFile(Expected(l.expected)), out)) << l.expected << (reversed ? ", reversed" : "");
    }
  }
}

// The count of a listing's records and pages, made without composing it,
// is what composing it gives: on the fixtures and on records at every
// edge the wrap and the page have, under layouts that wrap and page
// differently, with blocks small enough that records cross them.
TEST(CountListing, AsComposed) {
  std::string edges, tabbed, odd;
  for (long n : {0, 1, 5, 6, 7, 12, 13, 14, 25, 26, 27, 51, 52, 53, 73, 74, 80, 146, 292, 293, 300})
    edges += std::string(size_t(n), 'x') + (n % 3 ? "\n" : "\r\n");
  for (int t = 0; t < 12; t++)
    for (int n = 0; n < 80; n += 7) tabbed += std::string(size_t(t), '\t') + std::string(size_t(n), 'q') + "\tz\n";
  for (int i = 0; i < 60; i++)
    odd += std::string(size_t(i % 7), '\f') + std::string(size_t(i * 3), i % 2 ? 'a' : ' ') + "\xe4\xb8\xad\xcc\x81\xff" +
           std::string(size_t(i), '\x01') + "\xd0\xb6\r" + (i % 5 ? "\n" : "\r\n");
  // short records in long runs, at every offset in a block of 64 bytes, and now and then one about the
  // line's width, a feed, a tab or a CR
  std::string runs;
  for (int i = 0; i < 900; i++)
    runs += std::string(size_t(i % 11 ? i * 37 % 61 : 60 + i % 40), 'r') + (i % 53 ? "" : "\f") + (i % 47 ? "" : "\t") +
            (i % 13 ? "\n" : "\r\n");
  const std::string inputs[] = {Fixture("wc.c"), Fixture("tabs.c"), Fixture("two-pages.c"), Fixture("wide.txt"),
                                edges, tabbed, odd, odd + "no line end\r", "", "\f", "\f\f\n\f", runs};
  const Settings layouts[] = {{}, {.tb_length = 8}, {60, 40, 3, 0, 4}, {20, 10, 0, 5, 8}, {100, 5, 3, 1},
                              {8, 6}, {15, 7, 2, 0, 3}, {9, 5, 0, 0, 1}};
  for (const Settings &settings : layouts) {
    Layout layout = Pinned(settings);
    for (size_t i = 0; i < std::size(inputs); i++) {
      for (size_t block : {size_t(64), InStream::kBlock}) {
        InStream in;
        LoadInput(in, inputs[i], block);
        long lines = 0;
        std::string out = CaptureComposed(layout, [&](Composer &composer) { lines = composer.PutListing("f", in); });
        long pages = 1 + long(std::count(out.begin(), out.end(), '\f'));  // a record's form feed is not copied
        LoadInput(in, inputs[i], block);
        long counted_pages = 0, counted = 0;
        CaptureComposed(layout, [&](Composer &composer) { counted = composer.CountListing(in, counted_pages); });
        EXPECT_EQ(lines, counted) << "input " << i << ", line length " << settings.ln_length << ", block " << block;
        EXPECT_EQ(pages, counted_pages) << "input " << i << ", line length " << settings.ln_length << ", block " << block;
      }
    }
  }
}

}  // namespace
