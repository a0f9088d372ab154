#include "src/window/rules/layout_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/errors.h"

namespace {

using namespace window_rules;

TEST(LayoutRulesTest, ScreenFactorSteps) {
  struct Case { int width, factor; };
  const Case cases[] = {{600, 0}, {639, 0}, {640, 1}, {800, 1}, {1024, 1}, {1279, 1},
                        {1280, 2}, {1600, 2}, {1919, 2}, {1920, 3}};
  for (const Case& c : cases) EXPECT_EQ(ScreenFactor(c.width), c.factor) << c.width;
}

TEST(LayoutRulesTest, RoundAwayFromZero) {
  struct Case { long double x; int64_t result; };
  const Case cases[] = {{0.0L, 0},     {-0.0L, 0},    {510.0L, 510},  {514.25L, 515}, {60.5L, 61},
                        {0.001L, 1},   {-0.001L, -1}, {-2.25L, -3},   {-7.0L, -7},
                        {4294967296.5L, 4294967297LL}};
  for (const Case& c : cases) EXPECT_EQ(RoundAwayFromZero(c.x), c.result) << static_cast<double>(c.x);
}

TEST(LayoutRulesTest, RoundAwayFromZeroRefusesWhatDoesNotFit) {
  EXPECT_THROW(RoundAwayFromZero(std::numeric_limits<long double>::quiet_NaN()), base::RangeError);
  EXPECT_THROW(RoundAwayFromZero(std::numeric_limits<long double>::infinity()), base::RangeError);
  EXPECT_THROW(RoundAwayFromZero(1e19L), base::RangeError);
  EXPECT_THROW(RoundAwayFromZero(-1e19L), base::RangeError);
  EXPECT_EQ(RoundAwayFromZero(-9223372036854775808.0L), std::numeric_limits<int64_t>::min());
}

TEST(LayoutRulesTest, LossPageFillsThePageAboveNoteAndBar) {
  LossPageInput in;
  in.page_width = 792;
  in.page_height = 500;
  in.note_height = 89;
  in.bar_height = 21;
  in.bar_top = 479;
  in.screen_factor = 1;
  LossPageLayout out = LayOutLossPage(in);
  EXPECT_EQ(out.grid_width, 790);
  EXPECT_EQ(out.grid_height, 500 - 89 - 21 - 5);
  EXPECT_EQ(out.note_top + in.note_height, in.bar_top);  // the note rests on the bar
  EXPECT_EQ(out.note_top - out.grid_height, 5);          // grid from the page's top, 5 clear
}

TEST(LayoutRulesTest, LossColumnsShareTheGridWidth) {
  struct Case { int grid, description, amount; };
  const Case cases[] = {
      {600, 510, 90},  // 510 and 60, the amount column takes the rest
      {605, 515, 90},  // 514.25 -> 515, 60.5 -> 61, then 90
      {625, 532, 93},
      {100, 85, 15},
      {34, 29, 5},
      {33, 29, 4},     // the two rounded shares already fill the grid
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    LossColumns cols = LossColumnWidths(c.grid);
    EXPECT_EQ(cols.description, c.description) << c.grid;
    EXPECT_EQ(cols.amount, c.amount) << c.grid;
  }
}

// The shares are whole-pixel fractions; they must agree with rounding the
// extended-precision products, which is how the widths are defined.
TEST(LayoutRulesTest, LossColumnSharesAgreeWithTheRoundedProducts) {
  for (int grid = -200; grid <= 5000; ++grid) {
    int description = static_cast<int>(RoundAwayFromZero(grid * 0.85L));
    int amount = static_cast<int>(RoundAwayFromZero(grid * 0.1L));
    if (description + amount < grid) amount = grid - description;
    LossColumns cols = LossColumnWidths(grid);
    ASSERT_EQ(cols.description, description) << grid;
    ASSERT_EQ(cols.amount, amount) << grid;
  }
}

GridGeometry LossGrid(int width, int scroll_bar) {
  GridGeometry g;
  LossColumns cols = LossColumnWidths(width);
  g.column_widths = {cols.description, cols.amount};
  g.grid_width = width;
  g.scroll_bar_width = scroll_bar;
  g.has_column_lines = false;
  g.has_indicator = false;
  g.border = GridBorder::Single3D;
  return g;
}

TEST(LayoutRulesTest, FitLossGridLosesHalfOfScrollBarAndBorder) {
  GridGeometry g = LossGrid(600, 17);  // usable 579, 21 short
  FitGridColumns(g);
  EXPECT_EQ(g.column_widths, (std::vector<int>{499, 79}));

  GridGeometry wide = LossGrid(1000, 16);  // 20 short: 10 each
  FitGridColumns(wide);
  EXPECT_EQ(wide.column_widths, (std::vector<int>{840, 140}));
}

TEST(LayoutRulesTest, FitGridColumnsUsableWidth) {
  // Three columns of 100; each case sets the usable width through its options.
  struct Case {
    int grid_width;
    bool lines;
    bool indicator;
    GridBorder border;
    std::vector<int> result;
  };
  const Case cases[] = {
      {300 + 17 + 4 + 7, false, false, GridBorder::Single3D, {102, 102, 102}},  // surplus 7: 2 each, 1 left
      {300 + 17 + 2, false, false, GridBorder::SingleFlat, {100, 100, 100}},    // equal: unchanged
      {300 + 17, false, false, GridBorder::None, {100, 100, 100}},
      {300 + 3 + 17 + 12 + 4, true, true, GridBorder::Single3D, {100, 100, 100}},  // lines and indicator
      {300 + 17 + 11 + 2 - 4, false, true, GridBorder::SingleFlat, {98, 98, 98}},  // 4 short: 2 each (rounded up)
      {300 + 17 - 3, false, false, GridBorder::None, {99, 99, 99}},
  };
  for (const Case& c : cases) {
    GridGeometry g;
    g.column_widths = {100, 100, 100};
    g.grid_width = c.grid_width;
    g.scroll_bar_width = 17;
    g.has_column_lines = c.lines;
    g.has_indicator = c.indicator;
    g.border = c.border;
    FitGridColumns(g);
    EXPECT_EQ(g.column_widths, c.result) << c.grid_width;
  }
}

TEST(LayoutRulesTest, FitGridColumnsEdges) {
  GridGeometry none;
  none.grid_width = 500;
  FitGridColumns(none);  // no columns: nothing to do, no division by zero
  EXPECT_TRUE(none.column_widths.empty());

  // A grid narrower than its scroll bar would drive widths below zero.
  GridGeometry narrow = LossGrid(20, 17);
  FitGridColumns(narrow);
  for (int w : narrow.column_widths) EXPECT_GE(w, 0);
}

TEST(LayoutRulesTest, LabelHeightsSnap) {
  struct Case { int height, result; };
  const Case cases[] = {{-5, 18}, {0, 18}, {13, 18}, {18, 18}, {20, 18}, {21, 35}, {35, 35},
                        {36, 40}, {40, 40}, {41, 41}, {120, 120}};
  for (const Case& c : cases) EXPECT_EQ(NormalizeLabelHeight(c.height), c.result) << c.height;
}

TEST(LayoutRulesTest, StatusBarProgressBarAndTabsOfAnEightHundredWindow) {
  StatusPanels p = StatusPanelWidths(800);
  EXPECT_EQ(p.panel0, 100);
  EXPECT_EQ(p.panel1, 266);
  EXPECT_EQ(p.panel2, 114);

  Bounds bar = ProgressBar1Bounds(800, p, 1, 326, 21);
  EXPECT_EQ(bar.left, 484);
  EXPECT_EQ(bar.width, 295);
  EXPECT_EQ(bar.top, 326);
  EXPECT_EQ(bar.height, 21);

  EXPECT_EQ(TabWidth(800, 1), 394);
  EXPECT_EQ(TabWidth(800, 0), 400);
  EXPECT_EQ(TabWidth(1921, 3), 942);
}

TEST(LayoutRulesTest, TinyWindowGetsNoNegativeSizes) {
  StatusPanels p = StatusPanelWidths(20);
  EXPECT_EQ(ProgressBar1Bounds(20, p, 1, 0, 21).width, 0);
  EXPECT_EQ(TabWidth(10, 1), 0);
}

}  // namespace
