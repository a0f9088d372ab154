// The form sizer: the design client size at creation, proportional bounds
// and fonts on every resize before the resize handler runs, bars of fixed
// height and pages left to their parents, nothing done while minimised, the
// keep-proportions mode, and the events it routes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/form.h"
#include "platform/ui/form_sizer.h"
#include "platform/ui/label.h"
#include "platform/ui/page_control.h"
#include "platform/ui/panel.h"
#include "platform/ui/status_bar.h"
#include "ui_driver.h"

namespace {

class FormSizerTest : public ::testing::Test {
 protected:
  FormSizerTest() {
    ui::FormSettings s;
    s.client_width = 150;  // the sizer's design size wins
    s.client_height = 80;
    s.auto_scroll = true;
    form = new ui::Form(s, &app);
    panel = new ui::Panel(form);
    panel->set_bounds(10, 20, 100, 40);
    label = new ui::Label(panel, "Totaal verliezen");
    label->set_bounds(4, 4, 80, 13);
    fixed_font = new ui::Label(form, "vast");
    fixed_font->set_tag(1);
    bar = new ui::StatusBar(form);
    bar->set_height(21);
    grid = new ui::DbGrid(form);
    grid->set_bounds(0, 100, 200, 50);
    ui::GridColumn& c = grid->add_column("OMSCHRIJVING");
    c.title_font.height = 12;
    sizer = new ui::FormSizer(form, ui::FormSizerSettings{1024, 768, 400, 200, 1});
  }
  ui::Application app;
  ui::Form* form;
  ui::Panel* panel;
  ui::Label* label;
  ui::Label* fixed_font;
  ui::StatusBar* bar;
  ui::DbGrid* grid;
  ui::FormSizer* sizer;
};

TEST_F(FormSizerTest, GivesDesignSizeThenRunsCreate) {
  int width_in_create = 0;
  bool proportions_in_create = false;
  sizer->on_create = [&](ui::Form& f) {
    width_in_create = f.client_width();
    proportions_in_create = sizer->keep_proportions();
    sizer->set_keep_proportions(false);
  };
  form->notify_created();
  EXPECT_EQ(width_in_create, 400);
  EXPECT_EQ(form->client_height(), 200);
  EXPECT_TRUE(proportions_in_create);
  EXPECT_FALSE(sizer->keep_proportions());
  EXPECT_FALSE(form->auto_scroll());
}

TEST_F(FormSizerTest, ScalesBoundsAndFontsBeforeTheResizeHandler) {
  form->notify_created();
  RECT panel_in_handler{};
  int label_font_in_handler = 0;
  sizer->on_resize = [&](ui::Form&) {
    panel_in_handler = panel->bounds();
    label_font_in_handler = label->font().height;
  };
  struct Case {
    int width, height;
    RECT panel;
    int label_font, title_font, bar_height;
  };
  const std::vector<Case> cases = {
      {800, 400, {20, 40, 220, 120}, 22, 24, 42},
      {400, 100, {10, 10, 110, 30}, 6, 6, 11},  // height halved, width as designed
      {400, 200, {10, 20, 110, 60}, 11, 12, 21},  // back to the design: no drift
  };
  for (const Case& c : cases) {
    form->set_client_size(c.width, c.height);
    RECT b = panel->bounds();
    EXPECT_EQ(b.left, c.panel.left) << c.width << "x" << c.height;
    EXPECT_EQ(b.top, c.panel.top) << c.width << "x" << c.height;
    EXPECT_EQ(b.right, c.panel.right) << c.width << "x" << c.height;
    EXPECT_EQ(b.bottom, c.panel.bottom) << c.width << "x" << c.height;
    EXPECT_EQ(panel_in_handler.right, c.panel.right) << "the handler sees scaled bounds";
    EXPECT_EQ(label_font_in_handler, c.label_font);
    EXPECT_EQ(grid->column(0).title_font.height, c.title_font);
    EXPECT_EQ(fixed_font->font().height, 11) << "tag 1 keeps its font";
    EXPECT_EQ(bar->height(), c.bar_height);
    EXPECT_EQ(bar->width(), c.width) << "aligned to the bottom: the parent sets the width";
  }
}

TEST_F(FormSizerTest, KeepProportionsHoldsTheDesignRatioWhileSizing) {
  form->notify_created();
  RECT window;
  GetWindowRect(form->handle(), &window);
  int frame_w = (window.right - window.left) - 400, frame_h = (window.bottom - window.top) - 200;
  auto sizing = [&](int edge, RECT r) {
    SendMessageA(form->handle(), WM_SIZING, edge, reinterpret_cast<LPARAM>(&r));
    return r;
  };
  RECT wider = sizing(WMSZ_RIGHT, {0, 0, 600 + frame_w, 200 + frame_h});
  EXPECT_EQ(wider.bottom - wider.top - frame_h, 300);
  RECT taller = sizing(WMSZ_BOTTOM, {0, 0, 400 + frame_w, 100 + frame_h});
  EXPECT_EQ(taller.right - taller.left - frame_w, 200);
  sizer->set_keep_proportions(false);
  RECT free = sizing(WMSZ_RIGHT, {0, 0, 600 + frame_w, 200 + frame_h});
  EXPECT_EQ(free.bottom - free.top - frame_h, 200);
}

TEST_F(FormSizerTest, RoutesTheFormsEvents) {
  std::vector<std::string> log;
  sizer->on_create = [&](ui::Form&) { log.push_back("create"); };
  sizer->on_show = [&](ui::Form&) { log.push_back("show"); };
  sizer->on_key_down = [&](ui::Form&, WORD& key, ui::Shift) { log.push_back("down " + std::to_string(key)); };
  sizer->on_key_press = [&](ui::Form&, char& ch) { log.push_back(std::string("press ") + ch); };
  sizer->on_close = [&](ui::Form&, ui::CloseAction&) { log.push_back("close"); };
  form->set_key_preview(true);
  form->notify_created();
  uitest::Driver driver;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { grid->set_focus(); });
    d.type("k");
    d.on_ui([&] { form->close(); });
  });
  EXPECT_EQ(log, (std::vector<std::string>{"create", "show", "down 75", "press k", "close"}));
}

// A form laid out as the loss window is: a header bar along the top whose
// height is fixed, and a client-aligned page control whose page holds a
// control the sizer scales.
class FormSizerFixedBarsTest : public ::testing::Test {
 protected:
  FormSizerFixedBarsTest() {
    form = new ui::Form(ui::FormSettings{}, &app);
    header = new ui::Panel(form);
    header->set_align(ui::Align::top);
    header->set_height(25);
    pages = new ui::PageControl(form);
    pages->set_align(ui::Align::client);
    pages->set_tab_height(20);  // so the scaled font leaves the display area as it is
    page = pages->add_page("Verliezen");
    note = new ui::Label(page, "Toelichting");
    note->set_bounds(10, 20, 100, 30);
    ui::FormSizerSettings settings{1024, 768, 400, 200, 1};
    settings.scale_edge_bars = false;
    sizer = new ui::FormSizer(form, settings);
    sizer->on_resize = [this](ui::Form&) { ++resizes; };
    form->notify_created();
  }
  // Where the page control puts its pages: its display area.
  RECT display_area() const {
    RECT r;
    GetClientRect(pages->handle(), &r);
    SendMessageA(pages->handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  ui::Application app;
  ui::Form* form;
  ui::Panel* header;
  ui::PageControl* pages;
  ui::TabSheet* page;
  ui::Label* note;
  ui::FormSizer* sizer;
  int resizes = 0;
};

TEST_F(FormSizerFixedBarsTest, BarsKeepTheirHeightAndPagesStayWherePageControlPutsThem) {
  const int header_font = header->font().height;
  form->set_client_size(800, 400);
  EXPECT_EQ(header->height(), 25) << "a bar along the top keeps its design height";
  EXPECT_EQ(header->width(), 800);
  EXPECT_EQ(header->font().height, header_font * 2) << "its font still scales";
  RECT area = display_area();
  RECT b = page->bounds();
  EXPECT_EQ(b.left, area.left);
  EXPECT_EQ(b.top, area.top);
  EXPECT_EQ(b.right, area.right);
  EXPECT_EQ(b.bottom, area.bottom);
  RECT n = note->bounds();
  EXPECT_EQ(n.left, 20);
  EXPECT_EQ(n.top, 40);
  EXPECT_EQ(n.right, 220);
  EXPECT_EQ(n.bottom, 100);
}

TEST_F(FormSizerFixedBarsTest, NothingIsScaledOrResizedWhileMinimised) {
  form->set_client_size(800, 400);
  const int before = resizes;
  const RECT note_before = note->bounds();
  const int font_before = note->font().height;
  ShowWindow(form->handle(), SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(form->handle()));
  EXPECT_EQ(resizes, before) << "an empty client area is nothing to lay out";
  EXPECT_EQ(note->font().height, font_before);
  EXPECT_EQ(note->bounds().right, note_before.right);
  ShowWindow(form->handle(), SW_RESTORE);
  EXPECT_GT(resizes, before);
  EXPECT_EQ(note->bounds().right, note_before.right) << "restored to the same size: the same bounds";
  ShowWindow(form->handle(), SW_HIDE);
}

}  // namespace
