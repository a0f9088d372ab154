// Controls on a small test form: page changes and their events, status bar
// panels (widths, owner drawing, colours read back from the screen), the
// toolbar's colour and canvas, speed buttons clicked with the mouse, the
// rich-text box, panels and the progress bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <functional>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/label.h"
#include "platform/ui/page_control.h"
#include "platform/ui/panel.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/toolbar.h"
#include "ui_driver.h"

namespace {

class ControlsTest : public ::testing::Test {
 protected:
  ControlsTest() {
    ui::FormSettings s;
    s.caption = "Controls";
    s.client_width = 600;
    s.client_height = 400;
    s.color = ui::kSilver;
    form = new ui::Form(s, &app);
  }
  ui::Application app;
  uitest::Driver driver;
  ui::Form* form;
};

TEST_F(ControlsTest, PageChangeEventsRunForUserChangesOnly) {
  auto* pages = new ui::PageControl(form, true);
  pages->set_align(ui::Align::client);
  auto* first = pages->add_page("Verliezen");
  auto* second = pages->add_page("Overzicht");
  auto* edit1 = new ui::Edit(first);
  auto* edit2 = new ui::Edit(second);
  (void)edit2;
  std::vector<std::string> log;
  bool refuse = false;
  pages->on_changing = [&](ui::PageControl& p, bool& allow) {
    log.push_back("changing from " + std::to_string(p.active_page_index()));
    if (refuse) allow = false;
  };
  pages->on_change = [&](ui::PageControl& p) { log.push_back("change to " + std::to_string(p.active_page_index())); };
  std::vector<bool> first_visible;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] {
      pages->set_active_page(second);  // no events
      pages->set_active_page(0);
      edit1->set_focus();
      pages->select_next_page(true);   // 0 -> 1
      first_visible.push_back(first->visible());
      pages->select_next_page(true);   // wraps 1 -> 0
      first_visible.push_back(first->visible());
      pages->select_next_page(false);  // wraps 0 -> 1
      refuse = true;
      pages->select_next_page(true);   // refused: stays on 1
    });
    // A click on the first tab: tabs are at the bottom.
    d.on_ui([&] { refuse = false; });
    RECT tab;
    d.on_ui([&] { SendMessageA(pages->handle(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab)); });
    d.click(pages->handle(), (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"changing from 0", "change to 1", "changing from 1", "change to 0",
                                           "changing from 0", "change to 1", "changing from 1", "changing from 1",
                                           "change to 0"}));
  EXPECT_EQ(first_visible, (std::vector<bool>{false, true}));
  EXPECT_EQ(pages->active_page(), first);
}

TEST_F(ControlsTest, ExceptionInChangingRefusesThePageChange) {
  auto* pages = new ui::PageControl(form);
  pages->add_page("A");
  pages->add_page("B");
  std::vector<std::string> errors;
  app.on_exception = [&](base::Component*, const std::exception& e) { errors.push_back(e.what()); };
  pages->on_changing = [&](ui::PageControl&, bool&) { throw base::Exception("nee"); };
  pages->select_next_page(true);
  EXPECT_EQ(pages->active_page_index(), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"nee"});
}

TEST_F(ControlsTest, TabSizeFollowsSettingsAndRefusesNegativeValues) {
  auto* pages = new ui::PageControl(form, true);
  pages->set_bounds(0, 0, 500, 300);
  pages->add_page("A");
  pages->add_page("B");
  pages->set_tab_width(150);
  pages->set_tab_height(30);
  RECT tab;
  SendMessageA(pages->handle(), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab));
  EXPECT_EQ(tab.right - tab.left, 150);
  EXPECT_EQ(tab.bottom - tab.top, 30);
  EXPECT_THROW(pages->set_tab_height(-1), base::RangeError);
  EXPECT_EQ(pages->tab_height(), 30);
}

TEST_F(ControlsTest, StatusBarStretchesLastPanelAndOwnerDrawsOnButtonFace) {
  auto* bar = new ui::StatusBar(form);
  bar->set_height(21);
  bar->set_font(ui::Font{"MS Sans Serif", 11, true, false, ui::kButtonText});
  bar->add_panel({"Bladeren", 100, ui::PanelStyle::text});
  bar->add_panel({"", 200, ui::PanelStyle::owner_draw});
  bar->add_panel({"", 50, ui::PanelStyle::owner_draw});
  auto* progress = new ui::ProgressBar(bar);
  std::vector<int> drawn;
  bar->on_draw_panel = [&](ui::StatusBar& b, int index, const RECT& r, ui::Canvas& c) {
    drawn.push_back(index);
    if (index == 1) {
      c.set_font_color(ui::kBlack);
      c.text_out(r.left, r.top, " Jansen");
    }
    if (index == 2) {
      progress->set_bounds(r.left, r.top, r.right - r.left, b.height() - 5);
    }
  };
  RECT last{}, p1{};
  COLORREF face = 0, expected_face = GetSysColor(COLOR_BTNFACE);
  int progress_width = 0, progress_height = 0;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] {
      bar->repaint();
      last = bar->panel_rect(2);
      p1 = bar->panel_rect(1);
      progress_width = progress->width();
      progress_height = progress->height();
      face = uitest::pixel(bar->handle(), p1.right - 3, p1.bottom - 3);
    });
  });
  EXPECT_EQ(last.right, bar->client_width()) << "the last panel reaches the end of the bar";
  EXPECT_EQ(p1.right - p1.left, 200 - 2) << "panel 1 is 200 wide, borders excluded";
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), 1), drawn.end());
  EXPECT_EQ(progress_width, last.right - last.left);
  EXPECT_EQ(progress_height, 16);
  EXPECT_EQ(face, expected_face);
}

TEST_F(ControlsTest, PanelSwitchedToOwnerDrawnWhileDrawingIsDrawnThroughTheEvent) {
  auto* bar = new ui::StatusBar(form);
  bar->add_panel({"Bladeren", 100, ui::PanelStyle::text});
  bar->add_panel({"", 200, ui::PanelStyle::owner_draw});
  bar->add_panel({"tekst", 100, ui::PanelStyle::text});
  bar->add_panel({"", 50, ui::PanelStyle::owner_draw});
  std::vector<int> drawn;
  bar->on_draw_panel = [&](ui::StatusBar& b, int index, const RECT&, ui::Canvas&) {
    drawn.push_back(index);
    b.set_panel_style(1, ui::PanelStyle::owner_draw);
    b.set_panel_style(2, ui::PanelStyle::owner_draw);
  };
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { bar->repaint(); });
    d.settle();
    d.on_ui([&] { bar->repaint(); });
  });
  EXPECT_EQ(bar->panel(2).style, ui::PanelStyle::owner_draw);
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), 2), drawn.end());
  EXPECT_EQ(std::find(drawn.begin(), drawn.end(), 0), drawn.end()) << "a text panel is not the event's";
}

TEST_F(ControlsTest, ToolBarPaintsItsColourAndCanvasTextOnIt) {
  auto* bar = new ui::ToolBar(form);
  bar->set_color(0x00A8A8A8);
  auto* euro = new ui::SpeedButton(bar, 0, ui::Glyph::euro);
  auto* bin = new ui::SpeedButton(bar, 40, ui::Glyph::waste_bin);
  bin->set_enabled(false);
  int clicks = 0, disabled_clicks = 0;
  euro->on_click = [&](ui::SpeedButton&) { ++clicks; };
  bin->on_click = [&](ui::SpeedButton&) { ++disabled_clicks; };
  COLORREF background = 0, text_back = 0, red = 0;
  int text_x = 0;
  driver.run(*form, [&](uitest::Driver& d) {
    d.click(euro->handle(), 20, 20);
    d.click(bin->handle(), 20, 20);
    d.on_ui([&] {
      bar->set_color(0x000000FF);
      bar->repaint();
      ui::ClientCanvas c = bar->canvas();
      c.set_font_size(14);
      c.set_font_color(ui::kBlack);
      text_x = bar->width() - c.text_width("PARTNER") - c.text_width("P");
      c.text_out(text_x, bar->height() / 4, "PARTNER");
      background = uitest::pixel(bar->handle(), 300, 5);
      red = uitest::pixel(bar->handle(), text_x - 2, bar->height() / 4 + 3);
      // The last column of the caption's text cell is background too.
      text_back = uitest::pixel(bar->handle(), bar->width() - c.text_width("P") - 1, bar->height() / 4 + 1);
    });
  });
  EXPECT_EQ(bar->height(), 42);
  EXPECT_EQ(euro->width(), 40);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(disabled_clicks, 0);
  EXPECT_EQ(background, 0x000000FFu);
  EXPECT_EQ(red, 0x000000FFu);
  EXPECT_EQ(text_back, 0x000000FFu);
}

TEST_F(ControlsTest, ToolBarPaintHandlerTextOutlastsRepaints) {
  auto* bar = new ui::ToolBar(form);
  bar->set_color(0x0000BF00);
  int paints = 0;
  bar->on_paint = [&](ui::ToolBar& b, ui::Canvas& c) {
    ++paints;
    c.set_brush_color(ui::kBlack);
    c.fill_rect(RECT{b.width() - 20, 10, b.width() - 10, 20});
  };
  COLORREF painted = 0, ground = 0;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] {
      bar->repaint();
      bar->repaint();
      painted = uitest::pixel(bar->handle(), bar->width() - 15, 15);
      ground = uitest::pixel(bar->handle(), bar->width() - 30, 15);
    });
  });
  EXPECT_GE(paints, 2);
  EXPECT_EQ(painted, 0u);
  EXPECT_EQ(ground, 0x0000BF00u);
}

// A click is a press and a release over the button, judged by where the
// button goes up: a mouse-leave notice that arrives between the two (a late
// hover check of a busy system) does not lose it.
TEST_F(ControlsTest, SpeedButtonClicksWhenTheButtonGoesUpOverIt) {
  auto* bar = new ui::ToolBar(form);
  auto* button = new ui::SpeedButton(bar, 0, ui::Glyph::man_face);
  int clicks = 0;
  button->on_click = [&](ui::SpeedButton&) { ++clicks; };
  const LPARAM inside = MAKELPARAM(20, 20), outside = MAKELPARAM(60, 20);
  const struct {
    const char* what;
    std::vector<std::pair<UINT, LPARAM>> messages;
    int clicks;
  } cases[] = {
      {"press and release", {{WM_LBUTTONDOWN, inside}, {WM_LBUTTONUP, inside}}, 1},
      {"a leave notice in between", {{WM_LBUTTONDOWN, inside}, {WM_MOUSELEAVE, 0}, {WM_LBUTTONUP, inside}}, 1},
      {"released beside it", {{WM_LBUTTONDOWN, inside}, {WM_MOUSEMOVE, outside}, {WM_LBUTTONUP, outside}}, 0},
      {"moved off and back",
       {{WM_LBUTTONDOWN, inside}, {WM_MOUSEMOVE, outside}, {WM_MOUSEMOVE, inside}, {WM_LBUTTONUP, inside}},
       1},
      {"released without a press", {{WM_LBUTTONUP, inside}}, 0},
  };
  std::vector<int> got;
  driver.run(*form, [&](uitest::Driver& d) {
    for (const auto& c : cases) {
      d.on_ui([&] {
        clicks = 0;
        for (const auto& [msg, at] : c.messages) SendMessageA(button->handle(), msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
        got.push_back(clicks);
      });
    }
  });
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].clicks) << cases[i].what;
}

TEST_F(ControlsTest, SpeedButtonPicturesAreDrawnAndGreyWhenDisabled) {
  auto* bar = new ui::ToolBar(form);
  bar->set_color(ui::kSilver);
  auto* euro = new ui::SpeedButton(bar, 0, ui::Glyph::euro);
  auto* disabled_euro = new ui::SpeedButton(bar, 40, ui::Glyph::euro);
  disabled_euro->set_enabled(false);
  auto* man = new ui::SpeedButton(bar, 80, ui::Glyph::man_face);
  // How many pixels of a button are of a colour (or, with any_colour, are not
  // grey: red, green and blue differ).
  auto count = [](ui::SpeedButton* b, COLORREF colour, bool any_colour) {
    int n = 0;
    uitest::Snapshot shot(b->handle());
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        COLORREF c = shot.pixel(x, y);
        bool grey = GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
        if (any_colour ? !grey : c == colour) ++n;
      }
    return n;
  };
  int blue = 0, blue_disabled = 0, coloured_disabled = 0, skin = 0;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] {
      bar->repaint();
      blue = count(euro, RGB(0, 0, 200), false);
      blue_disabled = count(disabled_euro, RGB(0, 0, 200), false);
      coloured_disabled = count(disabled_euro, 0, true);
      skin = count(man, RGB(255, 214, 170), false);
    });
  });
  EXPECT_GT(blue, 40) << "a blue euro sign";
  EXPECT_EQ(blue_disabled, 0);
  EXPECT_EQ(coloured_disabled, 0) << "a disabled picture is grey";
  EXPECT_GT(skin, 40) << "a face";
}

TEST_F(ControlsTest, RichTextShowsItsColourAndLines) {
  auto* memo = new ui::RichText(form);
  memo->set_bounds(10, 10, 400, 100);
  memo->set_color(0x009D6A00);
  memo->set_font(ui::Font{"MS Sans Serif", 11, true, false, ui::kWhite});
  memo->set_border_width(3);
  memo->set_lines({"Te verrekenen verliezen uit voorgaande jaren.", "Let op:"});
  COLORREF back = 0;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] {
      memo->repaint();
      back = uitest::pixel(memo->handle(), 390, 90);
    });
  });
  EXPECT_EQ(memo->lines(), (std::vector<std::string>{"Te verrekenen verliezen uit voorgaande jaren.", "Let op:"}));
  EXPECT_EQ(back, 0x009D6A00u);
}

TEST_F(ControlsTest, PanelPaintsColourInsideBevels) {
  auto* panel = new ui::Panel(form);
  panel->set_bounds(10, 10, 200, 60);
  panel->set_color(0x009D6A00);
  panel->set_bevel_outer(ui::Bevel::lowered);
  panel->set_bevel_inner(ui::Bevel::raised);
  panel->set_bevel_width(2);
  COLORREF inside = 0, edge = 0;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] {
      panel->repaint();
      inside = uitest::pixel(panel->handle(), 100, 50);
      edge = uitest::pixel(panel->handle(), 0, 30);
    });
  });
  EXPECT_EQ(inside, 0x009D6A00u);
  EXPECT_EQ(edge, GetSysColor(COLOR_BTNSHADOW));
}

TEST_F(ControlsTest, ProgressBarStepsUpToItsMaximum) {
  auto* bar = new ui::ProgressBar(form);
  bar->set_max(25);
  bar->set_step(10);
  std::vector<int> positions;
  for (int i = 0; i < 4; ++i) {
    bar->step_it();
    positions.push_back(bar->position());
  }
  EXPECT_EQ(positions, (std::vector<int>{10, 20, 25, 25}));
}

TEST_F(ControlsTest, MessageDialogsTellTheirKindInTheTitle) {
  struct Case {
    ui::DialogType type;
  };
  const std::vector<Case> cases = {{ui::DialogType::warning}, {ui::DialogType::error}, {ui::DialogType::information}};
  std::vector<std::string> answers;
  std::vector<int> results;
  driver.run(*form, [&](uitest::Driver& d) {
    // The box blocks the UI thread until a third thread answers it.
    auto answered = [&](const std::function<void()>& show) {
      std::string answer;
      std::thread answering([&] { answer = d.answer_message_box(IDOK); });
      d.on_ui(show);
      answering.join();
      answers.push_back(answer);
    };
    for (const Case& c : cases)
      answered([&] { results.push_back(ui::message_dialog("Fout: Statusbarvakjes", c.type)); });
    answered([&] { ui::message_box(form->handle(), "Fout bij uitvoeren", "Verliezen", MB_OK); });
  });
  EXPECT_EQ(answers, (std::vector<std::string>{"Warning|Fout: Statusbarvakjes", "Error|Fout: Statusbarvakjes",
                                               "Information|Fout: Statusbarvakjes", "Verliezen|Fout bij uitvoeren"}));
  EXPECT_EQ(results, (std::vector<int>{IDOK, IDOK, IDOK}));
}

}  // namespace
