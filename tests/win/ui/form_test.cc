// Forms: modal show and close, key preview, menu shortcuts, tab order and
// WM_NEXTDLGCTL, and the application's exception handling, driven by real
// keyboard input from a second thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/ui/application.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/menu.h"
#include "ui_driver.h"

namespace {

using ui::Form;

class FormTest : public ::testing::Test {
 protected:
  ui::FormSettings settings() {
    ui::FormSettings s;
    s.caption = "Test";
    s.client_width = 300;
    s.client_height = 200;
    s.key_preview = true;
    return s;
  }
  ui::Application app;
  uitest::Driver driver;
};

TEST_F(FormTest, ModalShowRunsEventsInOrderAndHidesOnClose) {
  std::vector<std::string> log;
  auto* form = new Form(settings(), &app);
  form->on_create = [&](Form&) { log.push_back("create"); };
  form->on_show = [&](Form& f) { log.push_back(f.visible() ? "show(visible)" : "show"); };
  form->on_close = [&](Form&, ui::CloseAction&) { log.push_back("close"); };
  form->notify_created();
  EXPECT_EQ(form->client_width(), 300);
  EXPECT_EQ(form->client_height(), 200);
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { log.push_back("running"); });
    d.key(VK_F4, ui::kAlt);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"create", "show", "running", "close"}));
  EXPECT_FALSE(form->visible());
  EXPECT_NE(form->handle(), nullptr);  // hidden, not destroyed
}

TEST_F(FormTest, DesignSettingsGiveTheWindowsStyle) {
  struct Case {
    const char* name;
    ui::BorderIcons icons;
    bool sizeable;
    DWORD present, absent, ex_present, ex_absent;
  };
  const std::vector<Case> cases = {
      {"menu and help only", {true, false, false, true}, true, WS_SYSMENU | WS_THICKFRAME,
       WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_EX_CONTEXTHELP, 0},
      // Windows shows no help button next to minimise and maximise buttons.
      {"all buttons", {true, true, true, true}, false, WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_THICKFRAME,
       0, WS_EX_CONTEXTHELP},
  };
  for (const Case& c : cases) {
    ui::FormSettings s = settings();
    s.border_icons = c.icons;
    s.sizeable = c.sizeable;
    s.color = ui::kSilver;
    s.caption = "Nog te verrekenen verliezen uit box I";
    Form form(s, &app);
    DWORD style = GetWindowLongA(form.handle(), GWL_STYLE), ex = GetWindowLongA(form.handle(), GWL_EXSTYLE);
    EXPECT_EQ(style & c.present, c.present) << c.name;
    EXPECT_EQ(style & c.absent, 0u) << c.name;
    EXPECT_EQ(ex & c.ex_present, c.ex_present) << c.name;
    EXPECT_EQ(ex & c.ex_absent, 0u) << c.name;
    EXPECT_EQ(form.caption(), "Nog te verrekenen verliezen uit box I");
    EXPECT_EQ(form.client_width(), 300) << c.name;
    EXPECT_EQ(form.client_height(), 200) << c.name;
    EXPECT_EQ(style & (WS_HSCROLL | WS_VSCROLL), 0u) << c.name;
  }
}

TEST_F(FormTest, FailingCreateAndShowEventsAreReportedAndTheFormStillShows) {
  auto* form = new Form(settings(), &app);
  std::vector<std::string> errors;
  app.on_exception = [&](base::Component*, const std::exception& e) { errors.push_back(e.what()); };
  form->on_create = [](Form&) { throw base::RangeError("TabHeight 70000 ligt buiten het bereik"); };
  form->on_show = [](Form&) { throw base::DbError("Kan record niet vinden"); };
  form->notify_created();
  bool shown = false;
  driver.run(*form, [&](uitest::Driver& d) { d.on_ui([&] { shown = form->visible(); }); });
  EXPECT_TRUE(shown);
  EXPECT_EQ(errors, (std::vector<std::string>{"TabHeight 70000 ligt buiten het bereik", "Kan record niet vinden"}));
}

TEST_F(FormTest, ExceptionInCloseHandlerKeepsTheFormOpen) {
  auto* form = new Form(settings(), &app);
  int attempts = 0;
  std::vector<std::string> errors;
  app.on_exception = [&](base::Component*, const std::exception& e) { errors.push_back(e.what()); };
  form->on_close = [&](Form&, ui::CloseAction&) {
    if (++attempts == 1) throw base::DbError("Tabel is vergrendeld");
  };
  bool visible_after_refusal = false;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { form->close(); });
    d.settle();
    d.on_ui([&] { visible_after_refusal = form->visible(); });
    d.on_ui([&] { form->close(); });
  });
  EXPECT_TRUE(visible_after_refusal);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(errors, std::vector<std::string>{"Tabel is vergrendeld"});
  EXPECT_FALSE(form->visible());
}

TEST_F(FormTest, KeyPreviewSeesKeysFirstAndCanConsumeCharacters) {
  auto* form = new Form(settings(), &app);
  auto* edit = new ui::Edit(form);
  std::vector<std::string> log;
  form->on_key_down = [&](Form&, WORD& key, ui::Shift) { log.push_back("form down " + std::to_string(key)); };
  edit->on_key_down = [&](ui::Edit&, WORD& key, ui::Shift) { log.push_back("edit down " + std::to_string(key)); };
  form->on_key_press = [&](Form&, char& ch) {
    if (ch == 'x') ch = 0;            // consumed
    else if (ch == 'a') ch = 'b';     // replaced
  };
  std::string text;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { edit->set_focus(); });
    d.type("axc");
    d.on_ui([&] { text = edit->text(); });
  });
  EXPECT_EQ(text, "bc");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "form down 65");
  EXPECT_EQ(log[1], "edit down 65");
}

TEST_F(FormTest, MenuShortcutRunsItemAndNeverReachesKeyDown) {
  auto* form = new Form(settings(), &app);
  auto* menu = new ui::MainMenu(form);
  std::vector<std::string> log;
  auto& file = menu->add("Aangifte");
  file.add("Nieuw", {VK_INSERT, 0}, [&](ui::MenuItem&) { log.push_back("nieuw"); });
  file.add("Afsluiten", {VK_F12, 0}, [&](ui::MenuItem&) { log.push_back("afsluiten"); });
  form->set_menu(menu);
  form->on_key_down = [&](Form&, WORD& key, ui::Shift) { log.push_back("key " + std::to_string(key)); };
  driver.run(*form, [&](uitest::Driver& d) {
    d.key(VK_INSERT);
    d.key(VK_F12);
    d.key(VK_F1);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"nieuw", "afsluiten", "key 112"}));
  EXPECT_EQ(file.items()[0]->display_text(), "Nieuw\tIns");
  EXPECT_EQ(file.items()[1]->display_text(), "Afsluiten\tF12");
}

TEST_F(FormTest, NextDialogControlSkipsWhatCannotTakeTheFocusAndWraps) {
  auto* form = new Form(settings(), &app);
  auto* a = new ui::Edit(form);
  auto* hidden = new ui::Edit(form);
  auto* disabled = new ui::Edit(form);
  auto* no_tab = new ui::Edit(form);
  auto* b = new ui::Edit(form);
  hidden->set_visible(false);
  disabled->set_enabled(false);
  no_tab->set_tab_stop(false);
  struct Step {
    WPARAM wparam;
    ui::Control* from;
    ui::Control* expected;
  };
  std::vector<Step> steps = {{0, a, b}, {0, b, a}, {1, a, b}, {1, b, a}, {0, no_tab, b}};
  std::vector<ui::Control*> got;
  driver.run(*form, [&](uitest::Driver& d) {
    for (const Step& s : steps) {
      d.on_ui([&] { s.from->set_focus(); });
      d.on_ui([&] { PostMessageA(form->handle(), WM_NEXTDLGCTL, s.wparam, 0); });
      d.settle();
      d.on_ui([&] { got.push_back(form->active_control()); });
    }
  });
  ASSERT_EQ(got.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(got[i], steps[i].expected) << "step " << i;
}

TEST_F(FormTest, TabMovesThroughTheTabOrder) {
  auto* form = new Form(settings(), &app);
  auto* a = new ui::Edit(form);
  auto* b = new ui::Edit(form);
  ui::Control *after_tab = nullptr, *after_back_tab = nullptr;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { a->set_focus(); });
    d.key(VK_TAB);
    d.on_ui([&] { after_tab = form->active_control(); });
    d.key(VK_TAB, ui::kShift);
    d.on_ui([&] { after_back_tab = form->active_control(); });
  });
  EXPECT_EQ(after_tab, b);
  EXPECT_EQ(after_back_tab, a);
}

struct ExceptionCase {
  const char* name;
  bool with_hook;
  bool abort;
  bool expect_hook;
  bool expect_box;
};

class ExceptionHandlingTest : public FormTest, public ::testing::WithParamInterface<ExceptionCase> {};

TEST_P(ExceptionHandlingTest, ReachesHookStandardBoxOrNothing) {
  const ExceptionCase& c = GetParam();
  auto* form = new Form(settings(), &app);
  app.set_title("Verliezen");
  base::Component* hook_sender = nullptr;
  std::string hook_message;
  if (c.with_hook)
    app.on_exception = [&](base::Component* sender, const std::exception& e) {
      hook_sender = sender;
      hook_message = e.what();
    };
  auto* edit = new ui::Edit(form);
  edit->on_key_press = [&](ui::Edit&, char& ch) {
    if (ch != 'q') return;
    if (c.abort) throw base::Abort();
    throw base::ConvertError("'q' is geen geldig getal");
  };
  std::string box;
  driver.run(*form, [&](uitest::Driver& d) {
    d.on_ui([&] { edit->set_focus(); });
    // The box is modal: type from here, answer it below.
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = 'Q';
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
    if (c.expect_box) box = d.answer_message_box(IDOK);
    d.settle();
  });
  EXPECT_EQ(hook_sender, c.expect_hook ? edit : nullptr);
  EXPECT_EQ(hook_message, c.expect_hook ? "'q' is geen geldig getal" : "");
  EXPECT_EQ(box, c.expect_box ? "Verliezen|'q' is geen geldig getal" : "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExceptionHandlingTest,
                         ::testing::Values(ExceptionCase{"hook", true, false, true, false},
                                           ExceptionCase{"no_hook", false, false, false, true},
                                           ExceptionCase{"abort_with_hook", true, true, false, false},
                                           ExceptionCase{"abort_without_hook", false, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
