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
  Failed f = SheetOf(600, 800, c.landscape, c.up, c.columns, c.lines, kFont, {}, g);
  ASSERT_FALSE(f) << MessageOf(*f);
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
  Failed f = SheetOf(600, 800, false, 1, 2000, 60, kFont, {}, g);
  ASSERT_TRUE(f);
  EXPECT_EQ("--pdf: a page of 2000 columns and 60 lines does not fit the paper in a font of 1 pt or more",
            MessageOf(*f));
  EXPECT_FALSE(SheetOf(600, 800, false, 1, 880, 60, kFont, {}, g)) << "528 / (880 * 0.6) = 1 pt";
}

// The page that fills the sheet turned, at the upright sheet's size: 11
// pt upright, so (800 - 72) / 6.6 = 110 columns and (600 - 72) / 13.2 =
// 40 lines.
TEST(GeometryTurned, PageThatFillsTheTurnedSheet) {
  SheetGeometry upright;
  ASSERT_FALSE(SheetOf(600, 800, false, 1, 80, 50, kFont, {}, upright));
  long columns = 0, lines = 0;
  TurnedPage(upright, {}, columns, lines);
  EXPECT_EQ(110, columns);
  EXPECT_EQ(40, lines);
}

// A binding margin of 48 pt on the bound edge: the left of every sheet
// one-sided; two-sided, the edge the sheet turns over, on fronts and on
// the opposite edge of backs.  The slots are narrower or
// lower by it on every sheet, and the font sized for them.
struct BindingCase {
  const char *name;
  Binding::Sides sides;
  bool landscape;
  int up;
  double size;
  double front_x, front_y, back_x, back_y;  // where the first slot begins
  double back_right, back_bottom;           // the margin there on a back
};

const BindingCase kBindings[] = {
    // 480 / (80 * 0.6) = 10
    {"one_sided_left", Binding::kOneSided, false, 1, 10, 84, 36, 84, 36, 36, 36},
    {"long_edge_upright_left_then_right", Binding::kLongEdge, false, 1, 10, 84, 36, 36, 36, 84, 36},
    // 528 / 48 = 11 across, 680 / 60 = 11.3 down
    {"short_edge_upright_top_then_bottom", Binding::kShortEdge, false, 1, 11, 36, 84, 36, 36, 36, 84},
    // 800 x 600, whose long edge is the top: 480 / 60 = 8
    {"long_edge_turned_top_then_bottom", Binding::kLongEdge, true, 1, 8, 36, 84, 36, 36, 36, 84},
    // 680 / 48 across, 528 / 60 = 8.8 down
    {"short_edge_turned_left_then_right", Binding::kShortEdge, true, 1, 8.8, 84, 36, 36, 36, 84, 36},
    // two slots side by side on 800 x 600, bound at the top: 480 / 48 = 10
    {"two_up_long_edge_top", Binding::kLongEdge, false, 2, 10, 36, 84, 36, 36, 36, 84},
};

void PrintTo(const BindingCase &c, std::ostream *os) { *os << c.name; }

class BoundGeometry : public ::testing::TestWithParam<BindingCase> {};

TEST_P(BoundGeometry, MarginOnTheBoundEdge) {
  const BindingCase &c = GetParam();
  SheetGeometry g;
  long columns = c.up == 2 ? 40 : 80, lines = c.up == 2 ? 40 : 50;
  Failed f = SheetOf(600, 800, c.landscape, c.up, columns, lines, kFont, {c.sides, 48}, g);
  ASSERT_FALSE(f) << MessageOf(*f);
  EXPECT_NEAR(c.size, g.size, 1e-9);
  EXPECT_NEAR(c.front_x, g.SlotX(0), 1e-9);
  EXPECT_NEAR(c.front_y, g.SlotY(0), 1e-9);
  SheetGeometry back = g.Back();
  EXPECT_NEAR(c.back_x, back.SlotX(0), 1e-9);
  EXPECT_NEAR(c.back_y, back.SlotY(0), 1e-9);
  EXPECT_EQ(g.size, back.size);
  EXPECT_EQ(g.slot_width, back.slot_width);
  EXPECT_EQ(g.slot_height, back.slot_height);
  // the last slot of a back reaches the margin on its side: the binding there, or 36
  int last = c.up - 1;
  EXPECT_NEAR(g.width - c.back_right, back.SlotX(last) + g.slot_width, 1e-9);
  EXPECT_NEAR(g.height - c.back_bottom, back.SlotY(last) + g.slot_height, 1e-9);
  EXPECT_LE(columns * g.cell, g.slot_width + 1e-9);
  EXPECT_LE(lines * g.pitch, g.slot_height + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Sheets, BoundGeometry, ::testing::ValuesIn(kBindings),
                         [](const auto &info) { return std::string(info.param.name); });

// A binding that leaves the page too little room is told as its own.
TEST(GeometryRefused, BindingThatLeavesTooLittle) {
  SheetGeometry g;
  Failed f = SheetOf(600, 800, false, 1, 80, 60, kFont, {Binding::kOneSided, 500}, g);
  ASSERT_TRUE(f);
  EXPECT_EQ("--binding: a page of 80 columns and 60 lines does not fit the paper less the binding margin in a font of "
            "1 pt or more",
            MessageOf(*f));
}

// The turned sheet keeps the binding on its own bound edge, at the size
// of the upright sheet, bound one-sided: 480 / 48 = 10 pt.  One-sided, the
// left: (800 - 72 - 48) / 6 = 113 columns, 528 / 12 = 44 lines; over the
// long edge, the top: 728 / 6 = 121 columns, (528 - 48) / 12 = 40 lines.
TEST(GeometryTurned, BindingOnTheTurnedSheet) {
  const struct {
    Binding::Sides sides;
    long columns, lines;
  } cases[] = {{Binding::kOneSided, 113, 44}, {Binding::kLongEdge, 121, 40}};
  SheetGeometry upright;
  ASSERT_FALSE(SheetOf(600, 800, false, 1, 80, 50, kFont, {Binding::kOneSided, 48}, upright));
  for (const auto &c : cases) {
    long columns = 0, lines = 0;
    TurnedPage(upright, {c.sides, 48}, columns, lines);
    EXPECT_EQ(c.columns, columns) << c.sides;
    EXPECT_EQ(c.lines, lines) << c.sides;
  }
}

}  // namespace
