// The sheet's geometry on its own: the font size, the cells and lines,
// where each of the --up slots lies, the margins, the turned sheet.  A
// made-up paper and font keep the figures plain: 600 x 800 pt, a cell of
// 0.6 em, lines of 1.2 em.

#include <gtest/gtest.h>

#include "pdf/geometry.h"

namespace {

const FontMetrics kFont{0.6, 0.9, 1.2};

struct GeometryCase {
  const char *name;
  bool landscape;
  int up;
  long columns, lines;
  double width, height;  // of the sheet
  int across, down;
  double size;
  long capacity;
  double last_x, last_y;  // where the last slot begins
};

const GeometryCase kGeometries[] = {
    // 528 / (80 * 0.6) = 11 across, 728 / (50 * 1.2) = 12.1 down; 728 / 13.2 = 55 lines a slot
    {"one_up_portrait", false, 1, 80, 50, 600, 800, 1, 1, 11, 55, 36, 36},
    // turned: 728 / (80 * 0.6) = 15.2 across, 528 / (30 * 1.2) = 14.7 down: 12 at most
    {"one_up_landscape", true, 1, 80, 30, 800, 600, 1, 1, 12, 36, 36, 36},
    // two slots of 355 x 528 side by side, a gutter of 18: 528 / (40 * 1.2) = 11
    {"two_up_side_by_side", false, 2, 50, 40, 800, 600, 2, 1, 11, 40, 409, 36},
    // 528 x 355, one above the other: 12 at most, and 355 / 14.4 = 24 lines a slot
    {"two_up_one_above_the_other", true, 2, 50, 20, 600, 800, 1, 2, 12, 24, 36, 409},
    // four slots of 255 x 355: 255 / (40 * 0.6) = 10.6
    {"four_up", false, 4, 40, 20, 600, 800, 2, 2, 255 / 24.0, 27, 309, 409},
    {"four_up_landscape", true, 4, 40, 20, 800, 600, 2, 2, 255 / 24.0, 20, 409, 309},
    // a small page: the size is 12 at most, and a slot holds more lines
    {"small_page_at_most_12_pt", false, 1, 10, 5, 600, 800, 1, 1, 12, 50, 36, 36},
};

void PrintTo(const GeometryCase &c, std::ostream *os) { *os << c.name; }

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, SlotsSizeAndLines) {
  const GeometryCase &c = GetParam();
  SheetGeometry g;
  std::string why;
  ASSERT_TRUE(SheetOf(600, 800, c.landscape, c.up, c.columns, c.lines, kFont, {}, g, why)) << why;
  EXPECT_EQ(c.width, g.width);
  EXPECT_EQ(c.height, g.height);
  EXPECT_EQ(c.across, g.across);
  EXPECT_EQ(c.down, g.down);
  EXPECT_NEAR(c.size, g.size, 1e-9);
  EXPECT_NEAR(0.6 * c.size, g.cell, 1e-9);
  EXPECT_NEAR(1.2 * c.size, g.pitch, 1e-9);
  EXPECT_NEAR(0.9 * c.size, g.ascent, 1e-9);
  EXPECT_EQ(c.capacity, g.capacity);
  EXPECT_EQ(36, g.SlotX(0));
  EXPECT_EQ(36, g.SlotY(0));
  EXPECT_NEAR(c.last_x, g.SlotX(c.up - 1), 1e-9);
  EXPECT_NEAR(c.last_y, g.SlotY(c.up - 1), 1e-9);
  // every slot inside the margins, its page's columns and lines inside the slot
  for (int k = 0; k < c.up; k++) {
    EXPECT_LE(g.SlotX(k) + g.slot_width, g.width - 36 + 1e-9) << k;
    EXPECT_LE(g.SlotY(k) + g.slot_height, g.height - 36 + 1e-9) << k;
  }
  EXPECT_LE(c.columns * g.cell, g.slot_width + 1e-9);
  EXPECT_LE(c.lines * g.pitch, g.slot_height + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Sheets, Geometry, ::testing::ValuesIn(kGeometries),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GeometryRefused, PageThatNeedsLessThanOnePoint) {
  SheetGeometry g;
  std::string why;
  EXPECT_FALSE(SheetOf(600, 800, false, 1, 2000, 60, kFont, {}, g, why));
  EXPECT_EQ("--pdf: a page of 2000 columns and 60 lines does not fit the paper in a font of 1 pt or more", why);
  EXPECT_TRUE(SheetOf(600, 800, false, 1, 880, 60, kFont, {}, g, why)) << "528 / (880 * 0.6) = 1 pt";
}

// The page that fills the sheet turned, at the upright sheet's size: 11
// pt upright, so (800 - 72) / 6.6 = 110 columns and (600 - 72) / 13.2 =
// 40 lines.
TEST(GeometryTurned, PageThatFillsTheTurnedSheet) {
  SheetGeometry upright;
  std::string why;
  ASSERT_TRUE(SheetOf(600, 800, false, 1, 80, 50, kFont, {}, upright, why));
  long columns = 0, lines = 0;
  TurnedPage(upright, {}, columns, lines);
  EXPECT_EQ(110, columns);
  EXPECT_EQ(40, lines);
}

}  // namespace
