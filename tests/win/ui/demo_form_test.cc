// A whole test form built from the layer's parts, as a window of the
// library is built: an owner-drawn menu, a toolbar with speed buttons, a
// page control with a data-aware grid over a real table and a status bar
// with owner-drawn panels, all under a form sizer. It is driven with real
// keys and mouse clicks; the table and the colours on screen are checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid_fixture.h"
#include "platform/ui/application.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/form.h"
#include "platform/ui/form_sizer.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_painter.h"
#include "platform/ui/page_control.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/toolbar.h"
#include "ui_driver.h"

namespace {

constexpr ui::Color kIconBack = 0x00C08000;
constexpr ui::Color kSelect = 0x00FFE3AA;
constexpr ui::Color kMenuBack = 0x00FFFFFF;
constexpr ui::Color kToolBar = 0x000000FF;
constexpr ui::Color kRowBrowse = 0x00A87200;
constexpr ui::Color kNote = 0x009D6A00;

struct DemoForm {
  explicit DemoForm(ui::Application& app, uitest::LinesDb& db) {
    ui::FormSettings s;
    s.caption = "Demo";
    s.client_width = 632;
    s.client_height = 417;
    s.color = ui::kSilver;
    s.key_preview = true;
    s.border_icons = {true, false, false, true};
    form = new ui::Form(s, &app);
    menu = new ui::MainMenu(form);
    auto& file = menu->add("Aangifte");
    file.add("Nieuw", {VK_INSERT, 0}, [&db](ui::MenuItem&) { db.table.append(); });
    file.add("Afsluiten", {VK_F12, 0}, [this](ui::MenuItem&) { form->close(); });
    menu->add("Help", {}, [this](ui::MenuItem&) { ++help_clicks; });
    painter = new ui::MenuPainter(form, menu);
    painter->set_icon_back_color(kIconBack);
    painter->set_selection_color(kSelect);
    painter->set_checked_color(0x000080FF);
    painter->set_menu_color(kMenuBack);
    form->set_menu(menu);

    toolbar = new ui::ToolBar(form);
    const ui::Glyph glyphs[] = {ui::Glyph::euro, ui::Glyph::waste_bin, ui::Glyph::calculator, ui::Glyph::man_face,
                                ui::Glyph::woman_face};
    for (int i = 0; i < 5; ++i) buttons.push_back(new ui::SpeedButton(toolbar, i * 40, glyphs[i]));
    buttons[4]->set_enabled(false);
    buttons[1]->on_click = [&db](ui::SpeedButton&) {
      if (!db.table.is_empty()) db.table.remove();
    };

    pages = new ui::PageControl(form, true);
    pages->set_align(ui::Align::client);
    pages->set_hot_track(true);
    pages->set_tab_stop(false);
    ui::Font bold = form->font();
    bold.bold = true;
    pages->set_font(bold);
    auto* first = pages->add_page("Verliezen");
    pages->add_page("Overzicht");
    pages->set_tab_height(20);
    pages->set_tab_width(150);

    grid = new ui::DbGrid(first);
    grid->set_bounds(0, 0, 625, 205);
    auto& c0 = grid->add_column("OMSCHRIJVING");
    c0.width = 500;
    c0.title_color = kIconBack;
    auto& c1 = grid->add_column("BEDRAG");
    c1.width = 100;
    c1.alignment = ui::TextAlign::right;
    c1.title_color = kIconBack;
    grid->set_data_source(&db.source);
    grid->on_draw_column_cell = [](ui::DbGrid& g, const RECT& r, int col, const ui::GridColumn& c,
                                   ui::GridDrawState state) {
      if (g.drawn_screen_row() == g.row()) {
        g.canvas().set_brush_color(kRowBrowse);
        g.canvas().set_font_color(ui::kWhite);
      } else {
        g.canvas().set_brush_color(ui::kWhite);
      }
      g.default_draw_column_cell(r, col, c, state);
    };

    note = new ui::RichText(first);
    note->set_bounds(-1, 230, 629, 89);
    note->set_tab_stop(false);
    note->set_color(kNote);
    note->set_font(ui::Font{"MS Sans Serif", 11, true, false, ui::kWhite});
    note->set_lines({"Te verrekenen verliezen uit voorgaande jaren.", "Let op:"});

    status = new ui::StatusBar(first);
    status->set_height(21);
    status->set_font(ui::Font{"MS Sans Serif", 11, true, false, ui::kButtonText});
    status->add_panel({"Bladeren", 100, ui::PanelStyle::text});
    status->add_panel({"", 200, ui::PanelStyle::owner_draw});
    status->add_panel({" Bel.plichtige", 100, ui::PanelStyle::text});
    status->add_panel({"", 50, ui::PanelStyle::owner_draw});
    status->on_draw_panel = [](ui::StatusBar&, int index, const RECT& r, ui::Canvas& c) {
      if (index == 1) {
        c.set_font_color(ui::kBlack);
        c.text_out(r.left, r.top, " Jansen");
      }
    };

    sizer = new ui::FormSizer(form, ui::FormSizerSettings{1024, 768, 632, 417, 1});
    sizer->on_create = [this](ui::Form&) {
      sizer->set_keep_proportions(false);
      toolbar->set_color(kToolBar);
    };
    sizer->on_show = [this](ui::Form&) { pages->set_active_page(0); };
    sizer->on_resize = [this](ui::Form&) { ++resizes; };
    form->notify_created();
  }

  ui::Form* form;
  ui::MainMenu* menu;
  ui::MenuPainter* painter;
  ui::ToolBar* toolbar;
  std::vector<ui::SpeedButton*> buttons;
  ui::PageControl* pages;
  ui::DbGrid* grid;
  ui::RichText* note;
  ui::StatusBar* status;
  ui::FormSizer* sizer;
  int help_clicks = 0;
  int resizes = 0;
};

HWND find_popup_menu() {
  return FindWindowA("#32768", nullptr);
}

TEST(DemoFormTest, KeyboardInputReachesTheTableAndTheColoursShow) {
  ui::Application app;
  uitest::LinesDb db({{"Huur", 100}});
  DemoForm demo(app, db);
  uitest::Driver driver;
  COLORREF toolbar = 0, row = 0, title = 0, note = 0, panel_face = 0;
  COLORREF icon_column = 0, menu_back = 0, selected = 0;
  bool popup_seen = false;
  driver.run(*demo.form, [&](uitest::Driver& d) {
    d.on_ui([&] { demo.grid->set_focus(); });
    d.key(VK_INSERT);  // the menu's shortcut appends a row
    d.type("Auto");
    d.key(VK_TAB);
    d.type("250");
    d.key(VK_RETURN);
    d.key(VK_UP);  // posts the row
    d.on_ui([&] {
      demo.form->repaint();
      HWND tb = demo.toolbar->handle();
      toolbar = uitest::pixel(tb, demo.toolbar->client_width() - 5, 20);
      RECT cell = demo.grid->cell_rect(demo.grid->row(), 1);
      row = uitest::pixel(demo.grid->handle(), cell.left + 3, cell.bottom - 2);
      RECT t = demo.grid->cell_rect(0, 0);
      title = uitest::pixel(demo.grid->handle(), t.right - 20, t.bottom - 3);
      note = uitest::pixel(demo.note->handle(), demo.note->client_width() - 5, demo.note->client_height() - 5);
      RECT p = demo.status->panel_rect(1);
      panel_face = uitest::pixel(demo.status->handle(), p.right - 3, p.bottom - 3);
    });
    // Open the "Aangifte" menu with a click on the bar and read its colours.
    RECT item{};
    d.on_ui([&] { GetMenuItemRect(demo.form->handle(), demo.menu->handle(), 0, &item); });
    d.click_screen((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    d.wait_until([] { return find_popup_menu() != nullptr && IsWindowVisible(find_popup_menu()); });
    HWND popup = find_popup_menu();
    popup_seen = popup != nullptr;
    RECT pr{};
    GetWindowRect(popup, &pr);
    int y = pr.top + 12;
    // For a person to look at: the form with its menu open.
    uitest::save_screenshot(GetDesktopWindow(), "ui_demo_form.bmp");
    icon_column = uitest::screen_pixel(pr.left + 8, y);
    menu_back = uitest::screen_pixel(pr.right - 8, y);
    d.key(VK_DOWN);  // selects the first item
    selected = uitest::screen_pixel(pr.right - 8, y);
    d.key(VK_ESCAPE);
    d.key(VK_ESCAPE);
    d.on_ui([&] { demo.grid->set_focus(); });
    d.key(VK_F12);
  });
  EXPECT_FALSE(demo.form->visible()) << "F12 closed the form through the menu";
  EXPECT_EQ(db.stored(), (std::vector<uitest::Line>{{"Huur", 100}, {"Auto", 250}}));
  EXPECT_GE(demo.resizes, 1);
  EXPECT_EQ(demo.toolbar->height(), 42);
  EXPECT_EQ(toolbar, kToolBar);
  EXPECT_EQ(row, kRowBrowse);
  EXPECT_EQ(title, kIconBack);
  EXPECT_EQ(note, kNote);
  EXPECT_EQ(panel_face, GetSysColor(COLOR_BTNFACE));
  ASSERT_TRUE(popup_seen);
  EXPECT_EQ(icon_column, kIconBack);
  EXPECT_EQ(menu_back, kMenuBack);
  EXPECT_EQ(selected, kSelect);
}

TEST(DemoFormTest, TopLevelMenuItemActsOnAClick) {
  ui::Application app;
  uitest::LinesDb db;
  DemoForm demo(app, db);
  uitest::Driver driver;
  driver.run(*demo.form, [&](uitest::Driver& d) {
    RECT item{};
    d.on_ui([&] { GetMenuItemRect(demo.form->handle(), demo.menu->handle(), 1, &item); });
    d.click_screen((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    d.wait_until([&] { return demo.help_clicks > 0; });
  });
  EXPECT_EQ(demo.help_clicks, 1);
}

TEST(DemoFormTest, CheckedMenuItemsShowTheCheckedColour) {
  ui::Application app;
  ui::FormSettings s;
  s.client_width = 300;
  s.client_height = 200;
  auto* form = new ui::Form(s, &app);
  auto* menu = new ui::MainMenu(form);
  auto& view = menu->add("Beeld");
  view.add("Raster").set_checked(true);
  view.add("Uit").set_enabled(false);
  auto* painter = new ui::MenuPainter(form, menu);
  painter->set_icon_back_color(kIconBack);
  painter->set_checked_color(0x000080FF);
  painter->set_menu_color(kMenuBack);
  form->set_menu(menu);
  uitest::Driver driver;
  COLORREF checked = 0, icon = 0;
  driver.run(*form, [&](uitest::Driver& d) {
    RECT item{};
    d.on_ui([&] { GetMenuItemRect(form->handle(), menu->handle(), 0, &item); });
    d.click_screen((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    d.wait_until([] { return find_popup_menu() != nullptr && IsWindowVisible(find_popup_menu()); });
    RECT pr{};
    GetWindowRect(find_popup_menu(), &pr);
    // The check box of the first item, and the bare icon column of the second.
    checked = uitest::screen_pixel(pr.left + 6, pr.top + 6);
    icon = uitest::screen_pixel(pr.left + 8, pr.top + 30);
    d.key(VK_ESCAPE);
    d.key(VK_ESCAPE);
  });
  EXPECT_EQ(checked, 0x000080FFu);
  EXPECT_EQ(icon, kIconBack);
}

}  // namespace
