// The application object: the icon from a raw-data resource, the switch for
// re-reading the regional settings, screen metrics; and the form's own
// handlers for WM_MOVE and WM_SYSCOMMAND.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/format_settings.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "ui_driver.h"

namespace {

TEST(ApplicationTest, LoadsTheIconFromARawDataResourceAndFormsShowIt) {
  ui::Application app;
  auto* form = new ui::Form(ui::FormSettings{}, &app);
  app.load_icon_resource(GetModuleHandleA(nullptr), "Arrow");
  ASSERT_NE(app.icon(), nullptr);
  ICONINFO info = {};
  ASSERT_TRUE(GetIconInfo(app.icon(), &info));
  BITMAP bm = {};
  GetObjectA(info.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 16);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(form->handle(), WM_GETICON, ICON_SMALL, 0)), app.icon());
  auto* later = new ui::Form(ui::FormSettings{}, &app);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(later->handle(), WM_GETICON, ICON_SMALL, 0)), app.icon());
}

TEST(ApplicationTest, IconResourceErrorsNameTheResource) {
  ui::Application app;
  struct Case {
    const char* name;
    const char* message;
  };
  for (const Case& c : {Case{"Missing", "Resource 'Missing' not found"}, Case{"NoIcon", "Resource 'NoIcon' holds no icon"}}) {
    try {
      app.load_icon_resource(GetModuleHandleA(nullptr), c.name);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const base::Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_EQ(app.icon(), nullptr);
}

TEST(ApplicationTest, RegionalSettingsAreReReadOnlyWhenSwitchedOn) {
  ui::Application app;
  auto* form = new ui::Form(ui::FormSettings{}, &app);
  base::FormatSettings& fs = base::format_settings();
  char system_decimal[8] = {};
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, system_decimal, sizeof system_decimal);
  const char ours = system_decimal[0] == ',' ? ';' : ',';
  auto settings_change = [&] {
    SendMessageA(form->handle(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("intl"));
  };
  fs.decimal_separator = ours;
  app.set_update_format_settings(false);
  settings_change();
  EXPECT_EQ(fs.decimal_separator, ours);
  app.set_update_format_settings(true);
  SendMessageA(form->handle(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("Environment"));
  EXPECT_EQ(fs.decimal_separator, ours) << "only a change of the regional settings counts";
  settings_change();
  EXPECT_EQ(fs.decimal_separator, system_decimal[0]);
  fs = base::FormatSettings{};
}

TEST(ApplicationTest, TheLastApplicationTakesFormsAndWindowClassesWithIt) {
  HWND window = nullptr;
  WNDCLASSA wc;
  {
    ui::Application app;
    auto* form = new ui::Form(ui::FormSettings{}, &app);
    window = form->handle();
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "VzForm", &wc));
  }
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "VzForm", &wc));
}

TEST(ApplicationTest, ScreenMetricsAreTheSystems) {
  EXPECT_EQ(ui::Application::screen_width(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(ui::Application::screen_height(), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(ui::Application::vertical_scroll_bar_width(), GetSystemMetrics(SM_CXVSCROLL));
}

TEST(ApplicationTest, FormHandlersForMoveAndSystemCommandsMayCallTheDefault) {
  ui::Application app;
  ui::FormSettings s;
  s.left = 30;
  s.top = 40;
  auto* form = new ui::Form(s, &app);
  std::vector<WPARAM> commands;
  bool pass_on = false;
  form->on_syscommand = [&](ui::Form& f, ui::Message& m) {
    commands.push_back(m.wparam & 0xFFF0);
    if (pass_on) f.default_message(m);
  };
  // Every move is put back at the pinned corner.
  form->on_move = [&](ui::Form& f, ui::Message& m) {
    f.default_message(m);
    if (f.left() != 30 || f.top() != 40) f.set_bounds(30, 40, f.width(), f.height());
  };
  uitest::Driver driver;
  bool open_after_refused_close = false;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { form->set_bounds(200, 300, form->width(), form->height()); });
    d.on_ui([&] { SendMessageA(form->handle(), WM_SYSCOMMAND, SC_CLOSE, 0); });
    d.on_ui([&] { open_after_refused_close = form->visible(); });
    d.on_ui([&] { pass_on = true; });
    d.on_ui([&] { SendMessageA(form->handle(), WM_SYSCOMMAND, SC_CLOSE, 0); });
  });
  EXPECT_EQ(form->left(), 30);
  EXPECT_EQ(form->top(), 40);
  EXPECT_TRUE(open_after_refused_close);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], static_cast<WPARAM>(SC_CLOSE));
  EXPECT_FALSE(form->visible()) << "the default handling closed the form";
}

}  // namespace
