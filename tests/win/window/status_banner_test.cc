// The status bars and the declarant banner as the user sees them: the state
// texts of the loss table, the banner's colour and caption read back from
// the screen, and screenshots of both pages for both declarants.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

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
#include "tests/win/window/screen_checks.h"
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

// The caption's font: the toolbar's, at 14 points.
ui::Font CaptionFont(TFrm_Hoofd& w) {
  ui::ClientCanvas canvas = w.ToolBar->canvas();
  canvas.set_font_size(14);
  return canvas.font();
}

// Where the caption belongs, measured with its font: it ends one
// first-letter width short of the toolbar's right edge, a quarter of the
// toolbar's height down.
RECT CaptionBox(TFrm_Hoofd& w, const std::string& caption) {
  ui::ClientCanvas canvas = w.ToolBar->canvas();
  canvas.set_font_size(14);
  int width = canvas.text_width(caption);
  int x = w.ToolBar->width() - width - canvas.text_width(caption.substr(0, 1));
  int y = w.ToolBar->height() / 4;
  return {x, y, x + width, y + canvas.text_height(caption)};
}

// The caption as it must look in its box: black on the banner colour.
std::vector<COLORREF> CaptionPixels(TFrm_Hoofd& w, const std::string& caption, COLORREF banner) {
  RECT box = CaptionBox(w, caption);
  return AreaShowing(CaptionFont(w), banner, box.right - box.left, box.bottom - box.top, caption);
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
        EXPECT_EQ(Pixels(bar, box), CaptionPixels(w, c.caption, c.colour))
            << "no caption at " << box.left << "," << box.top;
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
    // The page just shown paints when its messages are done; on a busy
    // machine that may be after the input has settled.
    std::vector<COLORREF> names_before, role_before;
    const bool drawn = d.wait_until([&] {
      names_before = Pixels(bar, names);
      role_before = Pixels(bar, role);
      return std::count(names_before.begin(), names_before.end(), 0x00000000) > 0;
    });
    EXPECT_TRUE(drawn) << "no name drawn";
    d.click(partner, 20, 20);
    d.settle();
    const bool repainted =
        d.wait_until([&] { return Pixels(bar, names) != names_before && Pixels(bar, role) != role_before; });
    EXPECT_TRUE(repainted) << "the name and role panels still show the first declarant";
    d.key(VK_F12);
  });
}

// The rectangles the status bars hand to their owner-draw event, recorded
// around the window's own drawing, so a test knows where each panel's text
// starts on screen.
using PanelRects = std::map<std::pair<const ui::StatusBar*, int>, RECT>;

void RecordPanelRects(TFrm_Hoofd& w, PanelRects& into) {
  for (ui::StatusBar* bar : {w.StatusBar_Verliezen, w.StatusBar_Overzicht}) {
    auto original = bar->on_draw_panel;
    bar->on_draw_panel = [original, &into](ui::StatusBar& b, int panel, const RECT& r, ui::Canvas& c) {
      into[{&b, panel}] = r;
      if (original) original(b, panel, r, c);
    };
  }
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

struct DeclarantTexts {
  int declarant;
  const char* name;  // panel 1
  const char* role;  // panel 2
};
const DeclarantTexts kDeclarantTexts[] = {
    {1, " Dhr. A. Jansen", " Bel.plichtige"},
    {2, " Mevr. B. Jansen", " Partner"},
    {3, "", ""},  // any other declarant: both panels blank
};

// Panels 1 and 2 of both bars show exactly a space and the declarant's name,
// and the role with its leading space: each panel on screen is compared
// pixel for pixel with that text drawn where the panel's text starts.
TEST_F(StatusBannerTest, TheNameAndRolePanelsShowExactlyTheDeclarantsTexts) {
  for (const DeclarantTexts& c : kDeclarantTexts) {
    SCOPED_TRACE("declarant " + std::to_string(c.declarant));
    PanelRects rects;
    CallArgs args;
    args.declarant = c.declarant;
    Call(args, [&](uitest::Driver& d) {
      auto check_bar = [&](ui::StatusBar* TFrm_Hoofd::*which) {
        OnWindow(d, [&](TFrm_Hoofd& w) {
          ui::StatusBar* bar = w.*which;
          bar->repaint();
          for (int panel : {1, 2}) {
            SCOPED_TRACE("panel " + std::to_string(panel));
            auto found = rects.find({bar, panel});
            ASSERT_NE(found, rects.end()) << "the panel was not drawn";
            const RECT& r = found->second;
            std::string text = panel == 1 ? c.name : c.role;
            EXPECT_EQ(Pixels(bar->handle(), r), PanelShowing(bar->font(), Width(r), Height(r), text))
                << "the panel does not show \"" << text << "\"";
          }
        });
      };
      OnWindow(d, [&](TFrm_Hoofd& w) { RecordPanelRects(w, rects); });
      check_bar(&TFrm_Hoofd::StatusBar_Verliezen);
      d.key(VK_NEXT);
      d.settle();
      check_bar(&TFrm_Hoofd::StatusBar_Overzicht);
      d.key(VK_F12);
    });
  }
}

// Any other declarant leaves the toolbar in the colour it was given at the
// window's creation, without a caption.
TEST_F(StatusBannerTest, AnotherDeclarantLeavesTheToolbarGreyWithoutCaption) {
  CallArgs args;
  args.declarant = 3;
  Call(args, [&](uitest::Driver& d) {
    d.settle();
    OnWindow(d, [&](TFrm_Hoofd& w) {
      HWND bar = w.ToolBar->handle();
      EXPECT_EQ(uitest::pixel(bar, 220, 20), 0x00A8A8A8u);
      RECT right_of_buttons = {210, 0, w.ToolBar->width(), w.ToolBar->height()};
      EXPECT_FALSE(HasPixelOf(bar, right_of_buttons, 0x00000000)) << "a caption is painted";
    });
    d.key(VK_F12);
  });
}

// The saved pictures show what the user sees: the banner's colour and its
// caption where it belongs, the grid's blue titles on the loss page, and the
// declarant's name and role in the status bar of the page shown.
TEST_F(StatusBannerTest, ScreenshotsOfBothPagesForBothDeclarants) {
  struct Shot {
    std::string path;
    const char* caption;
    COLORREF banner;
    POINT banner_point;
    RECT caption_box, before_caption;
    std::vector<COLORREF> caption_pixels;
    std::vector<POINT> title_points;  // loss page only
    RECT name, role;
    std::vector<COLORREF> name_pixels, role_pixels;
    SIZE client;
  };
  std::vector<Shot> shots;
  PanelRects rects;
  Call({}, [&](uitest::Driver& d) {
    OnWindow(d, [&](TFrm_Hoofd& w) { RecordPanelRects(w, rects); });
    auto shoot = [&](const std::string& name, int declarant) {
      d.settle();
      OnWindow(d, [&](TFrm_Hoofd& w) {
        const DeclarantTexts& texts = kDeclarantTexts[declarant - 1];
        Shot s;
        s.path = std::string(VZ_SCREENSHOT_DIR) + "/hoofd_" + name + ".bmp";
        s.caption = declarant == 1 ? "BELASTINGPLICHTIGE" : "PARTNER";
        s.banner = declarant == 1 ? 0x000000FF : 0x0000BF00;
        HWND window = w.handle(), toolbar = w.ToolBar->handle();
        RECT point = MapRect(toolbar, window, {220, 20, 221, 21});
        s.banner_point = {point.left, point.top};
        RECT box = CaptionBox(w, s.caption);
        s.caption_box = MapRect(toolbar, window, box);
        s.caption_pixels = CaptionPixels(w, s.caption, s.banner);
        s.before_caption = MapRect(toolbar, window, {220, box.top, box.left - 1, box.bottom});
        bool loss_page = w.PageControl1->active_page_index() == 0;
        if (loss_page) {
          for (int col : {0, 1}) {
            RECT t = w.DBGrid_Verliezen->cell_rect(0, col);
            RECT at = MapRect(w.DBGrid_Verliezen->handle(), window,
                              {col == 0 ? t.right - 4 : t.left + 4, t.bottom - 3, 0, 0});
            s.title_points.push_back({at.left, at.top});
          }
        }
        ui::StatusBar* bar = loss_page ? w.StatusBar_Verliezen : w.StatusBar_Overzicht;
        bar->repaint();
        RECT name_rect = rects[{bar, 1}], role_rect = rects[{bar, 2}];
        s.name = MapRect(bar->handle(), window, name_rect);
        s.role = MapRect(bar->handle(), window, role_rect);
        s.name_pixels = PanelShowing(bar->font(), Width(name_rect), Height(name_rect), texts.name);
        s.role_pixels = PanelShowing(bar->font(), Width(role_rect), Height(role_rect), texts.role);
        s.client = {w.client_width(), w.client_height()};
        SaveScreenshot(window, s.path);
        shots.push_back(s);
      });
    };
    shoot("belastingplichtige_verliezen", 1);
    d.key(VK_NEXT);
    shoot("belastingplichtige_overzicht", 1);
    HWND partner = nullptr, toolbar = nullptr;
    OnWindow(d, [&](TFrm_Hoofd& w) {
      partner = w.SpeedButtonWisselVrouw->handle();
      toolbar = w.ToolBar->handle();
    });
    d.click(partner, 20, 20);
    EXPECT_TRUE(d.wait_until([&] { return uitest::pixel(toolbar, 220, 20) == 0x0000BF00; })) << "no switch";
    shoot("partner_overzicht", 2);
    d.key(VK_PRIOR);
    shoot("partner_verliezen", 2);
    d.key(VK_F12);
  });
  ASSERT_EQ(shots.size(), 4u);
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.path);
    std::optional<Picture> picture = Picture::Load(s.path);
    ASSERT_TRUE(picture) << "no picture saved";
    EXPECT_EQ(picture->width(), s.client.cx);
    EXPECT_EQ(picture->height(), s.client.cy);
    EXPECT_EQ(picture->At(s.banner_point.x, s.banner_point.y), s.banner) << "banner colour";
    EXPECT_EQ(picture->Area(s.caption_box), s.caption_pixels) << "no caption " << s.caption << " in its box";
    EXPECT_FALSE(picture->Holds(s.before_caption, 0x00000000)) << "caption text left of its box";
    for (POINT p : s.title_points) EXPECT_EQ(picture->At(p.x, p.y), 0x00C08000u) << "grid title colour";
    EXPECT_EQ(picture->Area(s.name), s.name_pixels) << "the status bar does not show the name";
    EXPECT_EQ(picture->Area(s.role), s.role_pixels) << "the status bar does not show the role";
  }
}

}  // namespace
}  // namespace windowtest
