// The window's layout after resizes: the grid fills the loss page above the
// note, the note rests on the status bar, the columns fill the grid beside
// its scroll bar, and the status panels and tabs follow the window's width.
#include "platform/ui/db_grid.h"
#include "platform/ui/label.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/status_bar.h"
#include "tests/win/grid/loss_window_fixture.h"

namespace gridtest {
namespace {

struct SizeCase {
  int width;
  int height;
  int panel0, panel1, panel2;  // 1/8, 1/3 and 1/7 of the width
};

class LayoutTest : public LossWindowTest {};

TEST_F(LayoutTest, EveryResizeLaysTheWindowOutAgain) {
  const SizeCase sizes[] = {
      {800, 600, 100, 266, 114},
      {1000, 700, 125, 333, 142},
      {640, 480, 80, 213, 91},
      {800, 900, 100, 266, 114},
  };
  AddLoss("Huur", 1000);
  Run([&](uitest::Driver& d) {
    const int factor = GetSystemMetrics(SM_CXSCREEN) / 640;
    const int scroll_bar = GetSystemMetrics(SM_CXVSCROLL);
    // As the window opens, with the tab height from the registry's default
    // set after its size.
    d.on_ui([&] {
      TFrm_Hoofd& w = Window();
      EXPECT_EQ(w.Memo_Verliezen->top() + w.Memo_Verliezen->height(), w.StatusBar_Verliezen->top());
      EXPECT_EQ(Grid().top() + Grid().height(), w.Memo_Verliezen->top() - 5);
    });
    for (const SizeCase& s : sizes) {
      d.on_ui([&] { Window().set_bounds(0, 0, s.width, s.height); });
      d.settle();
      d.on_ui([&] {
        TFrm_Hoofd& w = Window();
        ASSERT_EQ(w.width(), s.width);
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));

        for (ui::StatusBar* bar : {w.StatusBar_Verliezen, w.StatusBar_Overzicht}) {
          EXPECT_EQ(bar->panel(0).width, s.panel0) << bar->name();
          EXPECT_EQ(bar->panel(1).width, s.panel1) << bar->name();
          EXPECT_EQ(bar->panel(2).width, s.panel2) << bar->name();
        }
        EXPECT_EQ(w.PageControl1->tab_width(), (s.width - 12 * factor) / 2);
        EXPECT_EQ(w.ProgressBar1->left(), s.panel0 + 4 + s.panel1 + s.panel2);
        EXPECT_EQ(w.ProgressBar1->width(), s.width - s.panel0 - s.panel1 - s.panel2 - 25 * factor);

        // The note rests on the status bar; the grid, from the top of its
        // page, ends 5 pixels above the note.
        ui::DbGrid& grid = Grid();
        EXPECT_EQ(w.Memo_Verliezen->top() + w.Memo_Verliezen->height(), w.StatusBar_Verliezen->top());
        EXPECT_EQ(grid.left(), 0);
        EXPECT_EQ(grid.top(), 0);
        EXPECT_EQ(grid.top() + grid.height(), w.Memo_Verliezen->top() - 5);
        EXPECT_EQ(grid.width(), w.TbSht_Verliezen->width() - 2 * factor);

        // The description keeps its 0.85 share less half the room of the
        // scroll bar and border; together the columns fill what is left of
        // the grid to within a pixel.
        const int gw = grid.width();
        const int shortfall = (scroll_bar + 4 + 1) / 2;
        EXPECT_EQ(grid.column(0).width, (gw * 85 + 99) / 100 - shortfall);
        const int columns = grid.column(0).width + grid.column(1).width;
        EXPECT_LE(columns, grid.client_width());
        EXPECT_GE(columns, grid.client_width() - 1);

        SCROLLBARINFO info = {};
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetScrollBarInfo(grid.handle(), OBJID_VSCROLL, &info));
        EXPECT_FALSE(info.rgstate[0] & STATE_SYSTEM_INVISIBLE) << "the grid's scroll bar shows";

        const int label = w.Label2->height();
        EXPECT_TRUE(label == 18 || label == 35 || label == 40 || label > 40) << label;
      });
    }
  });
}

TEST_F(LayoutTest, An800WideWindowOnAnyScreenFitsItsTabsToTheWidth) {
  // Factor 1 (screens 640 to 1279 wide) gives the design's own numbers.
  const int factor = GetSystemMetrics(SM_CXSCREEN) / 640;
  Run([&](uitest::Driver& d) {
    d.on_ui([&] { Window().set_bounds(0, 0, 800, 600); });
    d.settle();
    d.on_ui([&] {
      TFrm_Hoofd& w = Window();
      if (factor == 1) {
        EXPECT_EQ(w.PageControl1->tab_width(), 394);
        EXPECT_EQ(w.ProgressBar1->left(), 484);
        EXPECT_EQ(w.ProgressBar1->width(), 295);
      }
      // The two tabs side by side span the window less 12 x factor.
      RECT first = {}, second = {};
      TabCtrl_GetItemRect(w.PageControl1->handle(), 0, &first);
      TabCtrl_GetItemRect(w.PageControl1->handle(), 1, &second);
      EXPECT_EQ(first.right - first.left, (800 - 12 * factor) / 2);
      EXPECT_EQ(second.right - second.left, (800 - 12 * factor) / 2);
    });
  });
}

}  // namespace
}  // namespace gridtest
