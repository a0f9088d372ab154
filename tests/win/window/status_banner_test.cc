// The status bars and the declarant banner as the user sees them: the state
// texts of the loss table, the banner's colour and caption read back from
// the screen, and screenshots of both pages for both declarants.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/data/table.h"
#include "platform/ui/canvas.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/font.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/toolbar.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/declarant_view.h"
#include "src/support/constants.h"
#include "src/window/hoofd.h"
#include "tests/win/window/window_fixture.h"

namespace windowtest {
namespace {

class StatusBannerTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetWindowInfo(800, 600, 20);
    AddBelastingplichtige(7, "Dhr. A. Jansen", "Mevr. B. Jansen", "J");
    AddLoss(7, "Eigen verlies", 1000, "1");
    AddLoss(7, "Partner verlies", 2500, "2");
    AddTotal("B_Totalen", 7, 1000);
    AddTotal("P_Totalen", 7, 2500);
  }

  static std::string Panel0(TFrm_Hoofd& w) { return w.StatusBar_Verliezen->panel(0).text; }
};

TEST_F(StatusBannerTest, PanelZeroNamesWhatTheLossTableIsDoing) {
  Call({}, [&](uitest::Driver& d) {
    OnWindow(d, [](TFrm_Hoofd& w) { EXPECT_EQ(Panel0(w), "Bladeren"); });
    d.type("x");  // the first keystroke in a cell starts editing the line
    OnWindow(d, [](TFrm_Hoofd& w) { EXPECT_EQ(Panel0(w), "Wijzigen"); });
    d.key(VK_ESCAPE);
    d.key(VK_ESCAPE);
    OnWindow(d, [](TFrm_Hoofd& w) { EXPECT_EQ(Panel0(w), "Bladeren"); });
    d.key(VK_INSERT);
    OnWindow(d, [](TFrm_Hoofd& w) { EXPECT_EQ(Panel0(w), "Invoegen"); });
    d.key(VK_ESCAPE);
    OnWindow(d, [](TFrm_Hoofd& w) {
      EXPECT_EQ(Panel0(w), "Bladeren");
      store::CloseDeclarantView();
      EXPECT_EQ(Panel0(w), "Niet Actief");
      store::OpenDeclarantView();
      EXPECT_EQ(Panel0(w), "Bladeren");
      // The overview's bar never names a state.
      EXPECT_EQ(w.StatusBar_Overzicht->panel(0).text, "");
    });
    d.key(VK_F12);
  });
}

TEST_F(StatusBannerTest, TheProgressBarCoversPanelThreeOfTheLossPage) {
  Call({}, [&](uitest::Driver& d) {
    OnWindow(d, [](TFrm_Hoofd& w) {
      w.StatusBar_Verliezen->repaint();
      RECT panel = w.StatusBar_Verliezen->panel_rect(3);
      RECT bar = w.ProgressBar_Verliezen->bounds();
      EXPECT_EQ(bar.left, panel.left);
      EXPECT_EQ(bar.top, panel.top);
      EXPECT_EQ(bar.right - bar.left, panel.right - panel.left);
      EXPECT_EQ(bar.bottom - bar.top, w.StatusBar_Verliezen->height() - 5);
      EXPECT_EQ(w.StatusBar_Verliezen->panel(2).style, ui::PanelStyle::owner_draw);
    });
    d.key(VK_F12);
  });
}

// Where PaintToolBarCaption puts the caption, measured with the same font.
RECT CaptionBox(TFrm_Hoofd& w, const std::string& caption) {
  ui::ClientCanvas canvas = w.ToolBar->canvas();
  canvas.set_font_size(14);
  int width = canvas.text_width(caption);
  int x = w.ToolBar->width() - width - canvas.text_width(caption.substr(0, 1));
  int y = w.ToolBar->height() / 4;
  return {x, y, x + width, y + canvas.text_height(caption)};
}

bool HasPixelOf(HWND window, const RECT& box, COLORREF colour) {
  for (COLORREF c : Pixels(window, box))
    if (c == colour) return true;
  return false;
}

TEST_F(StatusBannerTest, TheBannerShowsTheDeclarantInColourAndCaption) {
  const struct {
    int declarant;
    COLORREF colour;
    const char* caption;
  } cases[] = {{1, 0x000000FF, "BELASTINGPLICHTIGE"}, {2, 0x0000BF00, "PARTNER"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    CallArgs args;
    args.declarant = c.declarant;
    Call(args, [&](uitest::Driver& d) {
      d.settle();
      OnWindow(d, [&](TFrm_Hoofd& w) {
        HWND bar = w.ToolBar->handle();
        // Right of the buttons, clear of the caption.
        EXPECT_EQ(uitest::pixel(bar, 220, 20), c.colour);
        RECT box = CaptionBox(w, c.caption);
        EXPECT_TRUE(HasPixelOf(bar, box, 0x00000000)) << "no caption at " << box.left << "," << box.top;
        // Nothing of the caption left of where it starts.
        RECT before = {220, box.top, box.left - 1, box.bottom};
        EXPECT_FALSE(HasPixelOf(bar, before, 0x00000000));
        EXPECT_EQ(box.top, 10);
      });
      d.key(VK_F12);
    });
  }
}

// The name and role panels follow a declarant switch at once, also on the
// page that stays on screen.
TEST_F(StatusBannerTest, TheNamePanelsShowTheNewDeclarantAfterASwitch) {
  Call({}, [&](uitest::Driver& d) {
    d.key(VK_NEXT);
    HWND bar = nullptr, partner = nullptr;
    RECT names = {}, role = {};
    OnWindow(d, [&](TFrm_Hoofd& w) {
      bar = w.StatusBar_Overzicht->handle();
      partner = w.SpeedButtonWisselVrouw->handle();
      names = w.StatusBar_Overzicht->panel_rect(1);
      role = w.StatusBar_Overzicht->panel_rect(2);
    });
    std::vector<COLORREF> names_before, role_before;
    OnWindow(d, [&](TFrm_Hoofd&) {
      names_before = Pixels(bar, names);
      role_before = Pixels(bar, role);
    });
    EXPECT_TRUE(std::count(names_before.begin(), names_before.end(), 0x00000000) > 0) << "no name drawn";
    d.click(partner, 20, 20);
    d.settle();
    OnWindow(d, [&](TFrm_Hoofd&) {
      EXPECT_NE(Pixels(bar, names), names_before);
      EXPECT_NE(Pixels(bar, role), role_before);
    });
    d.key(VK_F12);
  });
}

TEST_F(StatusBannerTest, ScreenshotsOfBothPagesForBothDeclarants) {
  std::vector<std::string> saved;
  Call({}, [&](uitest::Driver& d) {
    auto shoot = [&](const std::string& name) {
      d.settle();
      OnWindow(d, [&](TFrm_Hoofd& w) {
        std::string path = std::string(VZ_SCREENSHOT_DIR) + "/hoofd_" + name + ".bmp";
        SaveScreenshot(w.handle(), path);
        saved.push_back(path);
      });
    };
    shoot("belastingplichtige_verliezen");
    d.key(VK_NEXT);
    shoot("belastingplichtige_overzicht");
    HWND partner = nullptr;
    OnWindow(d, [&](TFrm_Hoofd& w) { partner = w.SpeedButtonWisselVrouw->handle(); });
    d.click(partner, 20, 20);
    shoot("partner_overzicht");
    d.key(VK_PRIOR);
    shoot("partner_verliezen");
    d.key(VK_F12);
  });
  ASSERT_EQ(saved.size(), 4u);
  for (const std::string& path : saved) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) << path;
    EXPECT_GT(data.nFileSizeLow, 100000u) << path;
  }
}

}  // namespace
}  // namespace windowtest
