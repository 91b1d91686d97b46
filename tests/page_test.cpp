// The page composer's pieces: rule lines, header block, the page loop.

#include <climits>

#include "chars.h"
#include "helpers.h"
#include "listing.h"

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

class SetBarsTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(SetBarsTest, Rules) {
  const BarCase &c = GetParam();
  ResetLayout();
  ln_length = c.line_length;
  lm_length = c.margin;
  SetLeftMargin();
  SetBars();
  EXPECT_TRUE(SameBytes(c.expected, CaptureListing(PutBar)));
}

INSTANTIATE_TEST_SUITE_P(Bars, SetBarsTest, ::testing::ValuesIn(kBars),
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
     "File: x.c" + Spaces(9) + "a\tb\fc" + Spaces(10) + "Page: 1"},
};

void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.name; }

class SetHeaderLineTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(SetHeaderLineTest, Block) {
  const HeaderCase &c = GetParam();
  ResetLayout();
  ln_length = c.line_length;
  lm_length = c.margin;
  header = c.header;
  SetLeftMargin();
  SetBars();
  std::string out = CaptureListing([&] { SetHeaderLine(c.path, c.page); });
  std::string margin = Spaces(size_t(std::max(0, c.margin)));
  std::string date = margin + "Print Date: " + kPinnedDate + "\n";
  EXPECT_TRUE(SameBytes(c.file_line + "\n" + date + CaptureListing(PutBar), out));
}

INSTANTIATE_TEST_SUITE_P(Headers, SetHeaderLineTest, ::testing::ValuesIn(kHeaders),
                         [](const auto &info) { return std::string(info.param.name); });

// Wherever the page part fits, it ends at column margin + line length.
TEST(SetHeaderLine, PageEndsAtTheLineLength) {
  for (int margin : {-5, 0, 3}) {
    for (int n = 40; n <= 120; n += 7) {
      for (long page : {1L, 9L, 10L, 999L}) {
        ResetLayout();
        ln_length = n;
        lm_length = margin;
        header = "Hdr";
        SetLeftMargin();
        SetBars();
        std::string out = CaptureListing([&] { SetHeaderLine("src/x.c", page); });
        std::string line = out.substr(0, out.find('\n'));
        EXPECT_EQ(n + margin, Columns(line)) << "margin " << margin << " width " << n << " page " << page;
        EXPECT_TRUE(line.ends_with(" Page: " + std::to_string(page)));
      }
    }
  }
}

// The file line's sums are made in 64 bits: at the largest line length
// and margin the page part still ends at their sum.
TEST(SetHeaderLine, SpacingAtTheLargestSettings) {
  ResetLayout();
  ln_length = INT_MAX;
  lm_length = INT_MAX;
  SetLeftMargin();
  HeaderSpacing s = HeaderSpaces(long(INT_MAX) + 6 + 3, 0, 1);
  EXPECT_EQ(0, s.indent);
  EXPECT_EQ(long(INT_MAX) - 16, s.fill);
}

TEST(PutTopMargin, OnlyNewlines) {
  ResetLayout();
  tm_length = 3;
  EXPECT_EQ("\n\n\n", CaptureListing(PutTopMargin));
  tm_length = -2;
  EXPECT_EQ("", CaptureListing(PutTopMargin));
}

}  // namespace
