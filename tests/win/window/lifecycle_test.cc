// Creation, show and close of the loss window across whole calls: what the
// user finds when the window opens, the host window, the pinned position,
// the exception hook, and what one call leaves for the next.
#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/engine/alias.h"
#include "platform/engine/dbi.h"
#include "platform/ui/menu_painter.h"
#include "src/support/constants.h"
#include "platform/data/table.h"
#include "platform/ui/application.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/page_control.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/status_bar.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/window/hoofd.h"
#include "tests/win/window/window_fixture.h"

namespace windowtest {
namespace {

class LifecycleTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    AddBelastingplichtige(7, "Dhr. A. Jansen", "Mevr. B. Jansen", "J");
    AddLoss(7, "Verlies 2001", 1000, "1");
    AddLoss(7, "Verlies 2002", 250, "1");
    AddTotal("B_Totalen", 7, std::nullopt);
    AddTotal("P_Totalen", 7, std::nullopt);
  }
};

void CALLBACK ThrowLater(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  ui::handle_exception(nullptr, base::Exception("Proeffout in het venster"));
}

int LossWindowsOwnedByTheApplication() {
  int n = 0;
  for (base::Component* c : ui::Application::current()->components())
    if (dynamic_cast<TFrm_Hoofd*>(c)) ++n;
  return n;
}

TEST_F(LifecycleTest, OpensOnTheLossPageWithTheHostHiddenAndRestoresTheHostAfterwards) {
  HostWindow host;
  CallArgs args;
  args.host = host.handle();
  int last = Call(args, [&](uitest::Driver& d) {
    OnWindow(d, [&](TFrm_Hoofd& w) {
      EXPECT_EQ(w.caption(), "Nog te verrekenen verliezen uit box I");
      EXPECT_EQ(w.PageControl1->active_page_index(), 0);
      EXPECT_EQ(w.active_control(), w.DBGrid_Verliezen);
      EXPECT_FALSE(IsWindowVisible(host.handle()));
      EXPECT_EQ(w.StatusBar_Verliezen->panel(0).text, "Bladeren");
      EXPECT_EQ(store::DataModule1->Tbl_Verliezen->record_count(), 2);
      EXPECT_NE(ui::Application::current()->icon(), nullptr);
      EXPECT_EQ(engine::net_file_dir(), dir());
      EXPECT_EQ(w.XPMenu1->colors.icon_back, support::ColorMenuIconBack);
      EXPECT_EQ(w.XPMenu1->colors.selection, support::ColorMenuSelect);
      EXPECT_EQ(w.XPMenu1->colors.checked, support::ColorMenuChecked);
      EXPECT_EQ(w.XPMenu1->colors.menu_back, support::ColorMenuBack);
      EXPECT_FALSE(ui::Application::current()->update_format_settings());
    });
    d.key(VK_F12);
  });
  EXPECT_EQ(last, 1);
  EXPECT_TRUE(IsWindowVisible(host.handle()));
  EXPECT_EQ(StoredTotal("B_Totalen", 7), 1250);
  EXPECT_TRUE(stray_boxes().empty()) << stray_boxes().front();
}

TEST_F(LifecycleTest, AFinishedCallLeavesNoWindowAndNoExceptionHook) {
  Call({}, [](uitest::Driver& d) { d.key(VK_F12); });
  EXPECT_EQ(entry::call_state().window, nullptr);
  EXPECT_EQ(LossWindowsOwnedByTheApplication(), 0);
  EXPECT_FALSE(static_cast<bool>(ui::Application::current()->on_exception));
}

TEST_F(LifecycleTest, ASecondCallOfTheLoadStartsAFreshWindow) {
  Call({}, [&](uitest::Driver& d) {
    d.key(VK_NEXT);
    OnWindow(d, [](TFrm_Hoofd& w) { EXPECT_EQ(w.caption(), "Overzicht"); });
    d.key(VK_F12);
  });
  CallArgs second;
  second.declarant = 2;
  int last = Call(second, [&](uitest::Driver& d) {
    OnWindow(d, [](TFrm_Hoofd& w) {
      EXPECT_EQ(w.caption(), "Nog te verrekenen verliezen uit box I");
      EXPECT_EQ(w.PageControl1->active_page_index(), 0);
      EXPECT_EQ(LossWindowsOwnedByTheApplication(), 1);
    });
    d.key(VK_F12);
  });
  EXPECT_EQ(last, 2);
  EXPECT_EQ(LossWindowsOwnedByTheApplication(), 0);
}

// The partner button is enabled for exactly "J" in FISCAAL_PARTNER.
TEST_F(WindowTest, PartnerButtonIsEnabledOnlyForACapitalJ) {
  const struct {
    const char* fiscaal_partner;
    bool enabled;
  } cases[] = {{"J", true}, {"j", false}, {"N", false}, {" ", false}, {"", false}};
  int id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("FISCAAL_PARTNER '") + c.fiscaal_partner + "'");
    AddBelastingplichtige(id, "Naam", "Partner", c.fiscaal_partner);
    CallArgs args;
    args.id = id++;
    Call(args, [&](uitest::Driver& d) {
      OnWindow(d, [&](TFrm_Hoofd& w) {
        EXPECT_EQ(w.SpeedButtonWisselVrouw->enabled(), c.enabled);
        EXPECT_TRUE(w.SpeedButtonWisselMan->enabled());
      });
      d.key(VK_F12);
    });
  }
}

// The window stays on the host rectangle's top-left corner, wherever it is
// moved and also left of or above the screen; Right and Bottom play no part.
TEST_F(LifecycleTest, TheWindowStaysPinnedToTheHostRectangle) {
  const RECT rects[] = {{30, 20, 900, 700}, {-5, 10, 0, 0}, {0, -7, 5, 5}};
  for (const RECT& r : rects) {
    SCOPED_TRACE("pinned at " + std::to_string(r.left) + "," + std::to_string(r.top));
    SetWindowInfo(700, 500, 20);
    CallArgs args;
    args.rect = r;
    Call(args, [&](uitest::Driver& d) {
      OnWindow(d, [&](TFrm_Hoofd& w) {
        EXPECT_EQ(w.left(), r.left);
        EXPECT_EQ(w.top(), r.top);
        w.set_bounds(200, 150, w.width(), w.height());
        EXPECT_EQ(w.left(), r.left);
        EXPECT_EQ(w.top(), r.top);
        // Sizing from the right and bottom edges still works.
        w.set_bounds(w.left(), w.top(), 640, 480);
        EXPECT_EQ(w.width(), 640);
        EXPECT_EQ(w.height(), 480);
        EXPECT_EQ(w.left(), r.left);
      });
      d.key(VK_F12);
    });
  }
}

TEST_F(LifecycleTest, WithoutWindowInfoTheWindowIsAsLargeAsTheScreenWithTallTabs) {
  Call({}, [&](uitest::Driver& d) {
    OnWindow(d, [](TFrm_Hoofd& w) {
      EXPECT_EQ(w.width(), GetSystemMetrics(SM_CXSCREEN));
      EXPECT_EQ(w.height(), GetSystemMetrics(SM_CYSCREEN));
      EXPECT_EQ(w.PageControl1->tab_height(), 30);
    });
    d.key(VK_F12);
  });
}

TEST_F(LifecycleTest, ATabHeightOutsideSixteenBitsIsReportedAndTheWindowStillOpens) {
  SetWindowInfo(700, 500, 40000);
  std::string box;
  CallArgs args;
  args.before_show = [&](uitest::Driver& d) { box = d.answer_message_box(IDOK, 20000); };
  Call(args, [&](uitest::Driver& d) {
    OnWindow(d, [](TFrm_Hoofd& w) {
      // The steps before the failing one took effect, the ones after it not.
      EXPECT_EQ(w.width(), 700);
      EXPECT_NE(w.PageControl1->tab_height(), 40000);
      EXPECT_NE(w.XPMenu1->colors.icon_back, support::ColorMenuIconBack);
      EXPECT_TRUE(static_cast<bool>(ui::Application::current()->on_exception));
    });
    d.key(VK_F12);
  });
  EXPECT_NE(box.find("TabHeight"), std::string::npos) << box;
}

// What reaches the application's handling goes to the window's hook, which
// shows it once recovery from bad input has declined it.
TEST_F(LifecycleTest, TheExceptionHookShowsWhatRecoveryLeaves) {
  std::string box;
  Call({}, [&](uitest::Driver& d) {
    // From a timer, so that the box stands in the window's own loop.
    d.on_ui([] { SetTimer(nullptr, 0, 10, &ThrowLater); });
    box = d.answer_message_box(IDOK);
    d.key(VK_F12);
  });
  EXPECT_NE(box.find("Proeffout in het venster"), std::string::npos) << box;
}

void CALLBACK ThrowEngineErrorLater(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  ui::handle_exception(nullptr, base::DbError("Verliezen.db: table is in use, another program is changing it; "
                                              "cannot change it (waited 5.00 s for Z:\\db\\Verliezen.db.lck)",
                                              engine::DBIERR_LOCKED));
}

// An engine failure that reaches the hook is shown in Dutch, naming the
// table; the engine's English text stays out of the box.
TEST_F(LifecycleTest, TheExceptionHookShowsAnEngineFailureInDutch) {
  std::string box;
  Call({}, [&](uitest::Driver& d) {
    d.key(VK_NEXT);  // on the page "Overzicht" no recovery from bad input takes it
    d.on_ui([] { SetTimer(nullptr, 0, 10, &ThrowEngineErrorLater); });
    box = d.answer_message_box(IDOK);
    d.key(VK_F12);
  });
  EXPECT_NE(box.find("De tabel Verliezen.db is in gebruik"), std::string::npos) << box;
  EXPECT_EQ(box.find("table is in use"), std::string::npos) << box;
}

// The totals-current flag is the library's, not the call's: a call that
// starts with it set recomputes nothing on the way (leaving the page
// "Verliezen" shows the stored total as it is), but its closing counts the
// lines all the same, so a stale total is healed whatever the flag says.
TEST_F(LifecycleTest, TheTotalsFlagCarriesOverFromOneCallToTheNextAndTheClosingCountsAnyway) {
  const struct {
    bool totals_current;
    double shown;
  } cases[] = {{true, 999}, {false, 1250}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.totals_current ? "flag set" : "flag cleared");
    // A stale total that only a recomputation corrects.
    AddTotal("B_Totalen", 8, 999);
    AddBelastingplichtige(8, "Acht", "", "N");
    AddLoss(8, "Acht 1", 1000, "1");
    AddLoss(8, "Acht 2", 250, "1");
    entry::call_state().totals_current = c.totals_current;
    CallArgs args;
    args.id = 8;
    double shown = 0;
    // Away from the grid, so that closing commits no line of its own.
    Call(args, [&](uitest::Driver& d) {
      d.key(VK_NEXT);
      d.on_ui([&] { shown = store::DataModule1->Tbl_TotalenVERLIEZEN->as_float(); });
      d.key(VK_F12);
    });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(StoredTotal("B_Totalen", 8), 1250);
    EXPECT_TRUE(entry::call_state().totals_current);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace windowtest

namespace windowtest {
namespace {

// A database that cannot be opened is reported inside the window, which
// still opens, and closes again.
TEST_F(WindowTest, TablesThatCannotBeOpenedAreReportedAndTheWindowStillOpens) {
  engine::forget_alias(store::RuntimeAliasName);
  engine::define_alias(store::RuntimeAliasName, dir() + "\\ontbreekt");
  std::string box;
  CallArgs args;
  args.before_show = [&](uitest::Driver& d) { box = d.answer_message_box(IDOK, 20000); };
  int last = Call(args, [&](uitest::Driver& d) {
    OnWindow(d, [](TFrm_Hoofd& w) { EXPECT_TRUE(w.visible()); });
    d.key(VK_F12);
  });
  EXPECT_NE(box.find("Fout bij openen tabellen"), std::string::npos) << box;
  EXPECT_EQ(last, 1);
  // F12 closed the window, and with no second box.
  EXPECT_TRUE(stray_boxes().empty()) << stray_boxes().size() << " more: " << stray_boxes().front();
}

BOOL CALLBACK CountWindow(HWND, LPARAM lp) {
  ++*reinterpret_cast<int*>(lp);
  return TRUE;
}

// Every call releases its window: the thread owns no more windows after
// many calls than after the first.
TEST_F(LifecycleTest, ManyCallsLeaveNoWindowsBehind) {
  auto thread_windows = [] {
    int n = 0;
    EnumThreadWindows(GetCurrentThreadId(), &CountWindow, reinterpret_cast<LPARAM>(&n));
    return n;
  };
  Call({}, [](uitest::Driver& d) { d.key(VK_F12); });
  int after_first = thread_windows();
  for (int i = 0; i < 5; ++i) Call({}, [](uitest::Driver& d) { d.key(VK_F12); });
  EXPECT_LE(thread_windows(), after_first);
  EXPECT_EQ(StoredTotal("B_Totalen", 7), 1250);
}

}  // namespace
}  // namespace windowtest
