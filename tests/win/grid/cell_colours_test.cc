// The loss grid's colours as they show on screen: the current row in the
// browse pair or in silver and grey while a line is changed, negative
// amounts red outside the current row, and the cell editor yellow.
#include "platform/data/table.h"
#include "platform/ui/db_grid.h"
#include "tests/win/grid/loss_window_fixture.h"

namespace gridtest {
namespace {

constexpr COLORREF kRowBrowse = 0x00A87200;
constexpr COLORREF kCellBrowse = 0x00775100;
constexpr COLORREF kSilver = 0x00C0C0C0;
constexpr COLORREF kGrey = 0x00808080;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kRed = 0x000000FF;
constexpr COLORREF kYellow = 0x0000FFFF;
constexpr COLORREF kBlack = 0x00000000;

class CellColoursTest : public LossWindowTest {
 protected:
  // The background of a cell: a pixel at its inner right edge for text
  // drawn on the left, at its inner left edge for the right-aligned amount.
  COLORREF Background(const Shot& shot, int row, int column) {
    RECT r = Inner(Grid().cell_rect(row, column));
    return column == 0 ? shot.at(r.right - 1, r.bottom - 1) : shot.at(r.left, r.bottom - 1);
  }
  int Pixels(const Shot& shot, int row, int column, COLORREF colour) {
    return shot.count(Inner(Grid().cell_rect(row, column)), colour);
  }
};

TEST_F(CellColoursTest, BrowsingShowsTheBrowsePairAndNegativeAmountsRedOutsideTheCurrentRow) {
  AddLoss("Huur", 1000);
  AddLoss("Verlies", -500);
  AddLoss("Leeg", std::nullopt);
  AddLoss("Nul", 0);
  Run([&](uitest::Driver& d) {
    d.on_ui([&] {
      Grid().repaint();
      Shot shot(Grid().handle());
      // Row 1 is current, its description focused.
      EXPECT_EQ(Background(shot, 1, 0), kCellBrowse);
      EXPECT_EQ(Background(shot, 1, 1), kRowBrowse);
      EXPECT_GT(Pixels(shot, 1, 1, kWhite), 0) << "current row text is white";
      // Other rows are white, the -500 written in red, the others not.
      for (int row = 2; row <= 4; ++row) {
        EXPECT_EQ(Background(shot, row, 0), kWhite) << row;
        EXPECT_EQ(Background(shot, row, 1), kWhite) << row;
        EXPECT_EQ(Pixels(shot, row, 0, kRed), 0) << "only the amount column turns red, row " << row;
      }
      EXPECT_GT(Pixels(shot, 2, 1, kRed), 0);
      EXPECT_EQ(Pixels(shot, 2, 1, kBlack), 0);
      EXPECT_EQ(Pixels(shot, 3, 1, kRed), 0) << "an empty amount";
      EXPECT_EQ(Pixels(shot, 4, 1, kRed), 0) << "an amount of 0";
      EXPECT_GT(Pixels(shot, 4, 1, kBlack), 0) << "0 in the window-text colour";
    });

    // On the -500 line itself all text is white on the row colour.
    d.key(VK_DOWN);
    d.on_ui([&] {
      Grid().repaint();
      Shot shot(Grid().handle());
      EXPECT_EQ(Background(shot, 2, 1), kRowBrowse);
      EXPECT_EQ(Pixels(shot, 2, 1, kRed), 0);
      EXPECT_GT(Pixels(shot, 2, 1, kWhite), 0);
      EXPECT_EQ(Background(shot, 1, 1), kWhite);
    });
  });
}

TEST_F(CellColoursTest, ChangingALineTurnsTheRowSilverAndTheFocusedCellGrey) {
  AddLoss("Huur", 1000);
  AddLoss("Auto", 250);
  Run([&](uitest::Driver& d) {
    // The first key-down finds no cell editor yet: it opens with its
    // default colour and turns yellow at the next key.
    d.type("X");
    d.on_ui([&] {
      ASSERT_TRUE(Grid().editor_mode());
      EXPECT_EQ(Losses().state(), data::DataSetState::Edit);
      EXPECT_NE(Grid().editor()->color(), ui::kYellow);
    });
    d.type("Y");
    d.on_ui([&] {
      EXPECT_EQ(Grid().editor()->color(), ui::kYellow);
      Grid().editor()->repaint();
      Shot editor(Grid().editor()->handle());
      EXPECT_EQ(editor.at(Grid().editor()->client_width() - 3, 2), kYellow);
    });

    // Enter puts the text in the line and closes the editor: the line is
    // still being changed.
    d.key(VK_RETURN);
    d.on_ui([&] {
      ASSERT_FALSE(Grid().editor_mode());
      ASSERT_EQ(Losses().state(), data::DataSetState::Edit);
      Grid().repaint();
      Shot shot(Grid().handle());
      EXPECT_EQ(Background(shot, 1, 0), kGrey);
      EXPECT_EQ(Background(shot, 1, 1), kSilver);
      EXPECT_EQ(Background(shot, 2, 0), kWhite);
    });

    // Posted (Down to the next line), the browse pair returns.
    d.key(VK_DOWN);
    d.on_ui([&] {
      ASSERT_EQ(Losses().state(), data::DataSetState::Browse);
      Grid().repaint();
      Shot shot(Grid().handle());
      EXPECT_EQ(Background(shot, 2, 0), kCellBrowse);
      EXPECT_EQ(Background(shot, 2, 1), kRowBrowse);
      EXPECT_EQ(Background(shot, 1, 0), kWhite);
    });
  });
}

}  // namespace
}  // namespace gridtest
