// The contents listing's rows: each fits one output line, a path too
// wide for its column on a line of its own.

#include <sstream>

#include "helpers.h"
#include "listing/chars.h"
#include "listing/contents.h"

namespace {

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct ContentsCase {
  const char *name;
  long wrap_width;
  std::string path;
  size_t lines;  // of the text: the heading, then the row on one line or two
};

// The numbers take 4 + 5 + 5 + 6 columns under their headings, so a path
// column of width - 21 is as wide as it gets.
const ContentsCase kContents[] = {
    {"path_fits", 43, std::string(22, 'p'), 2},
    {"path_one_too_wide", 43, std::string(23, 'p'), 3},
    {"path_far_too_wide", 43, std::string(200, 'p'), 3},
    {"wide_characters_too_wide", 43, "目録/" + std::string(30, 'p'), 3},
    {"narrow_line", 25, "abcdefgh", 3},
};

void PrintTo(const ContentsCase &c, std::ostream *os) { *os << c.name; }

class ContentsRows : public ::testing::TestWithParam<ContentsCase> {};

// Every line but a path alone takes fewer than W columns: with its line
// end it is one output line, no continuation line after it.
TEST_P(ContentsRows, EachFitsItsLine) {
  const ContentsCase &c = GetParam();
  std::string text = ContentsText({{c.path, 10, 1, 2}}, c.wrap_width);
  std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(c.lines, lines.size()) << text;
  bool alone = c.lines == 3;
  if (alone) {
    EXPECT_EQ(c.path, lines[1]);
  }
  for (size_t i = 0; i < lines.size(); i++) {
    if (i == 1 && alone) continue;
    EXPECT_LT(Columns(lines[i]), c.wrap_width) << lines[i];
  }
  EXPECT_NE(std::string::npos, lines.back().find("  10      1     2"));
}

INSTANTIATE_TEST_SUITE_P(Contents, ContentsRows, ::testing::ValuesIn(kContents),
                         [](const auto &info) { return std::string(info.param.name); });


// The text as it is: headings over their columns, each number right-
// aligned two blanks after the column before, a line end, carriage
// return or form feed in a path shown as '?'.
TEST(ContentsText, ColumnsAsTheyStand) {
  std::string text = ContentsText({{"a.c", 7, 1, 2}, {"b\nc\r\f.c", 1234567, 12, 3}, {"目録.c", 0, 1, 15}}, 80);
  EXPECT_EQ("File       Lines  Pages  Page\n"
            "a.c            7      1     2\n"
            "b?c??.c  1234567     12     3\n"
            "目録.c         0      1    15\n",
            text);
}

}  // namespace
