// The window's commands driven by real keys and clicks: page changes, the
// declarant buttons, "Nieuw", the waste bin, the Up key and the focus
// redirection of the overview page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/table.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/page_control.h"
#include "platform/ui/panel.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/toolbar.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/support/constants.h"
#include "src/window/hoofd.h"
#include "tests/win/window/window_fixture.h"

namespace windowtest {
namespace {

class CommandsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetWindowInfo(800, 600, 20);
    AddBelastingplichtige(7, "Dhr. A. Jansen", "Mevr. B. Jansen", "J");
    AddLoss(7, "Eigen verlies", 1000, "1");
    AddLoss(7, "Partner verlies A", 2500, "2");
    AddLoss(7, "Partner verlies B", 400, "2");
    AddTotal("B_Totalen", 7, std::nullopt);
    AddTotal("P_Totalen", 7, std::nullopt);
  }

  static data::Table& Losses() { return *store::DataModule1->Tbl_Verliezen; }

  void ClickButton(uitest::Driver& d, ui::SpeedButton* TFrm_Hoofd::*button) {
    HWND h = nullptr;
    OnWindow(d, [&](TFrm_Hoofd& w) { h = (w.*button)->handle(); });
    d.click(h, 20, 20);
  }
};

TEST_F(CommandsTest, PageDownAndPageUpMoveBetweenThePagesWithCaptionAndFocus) {
  Call({}, [&](uitest::Driver& d) {
    d.key(VK_NEXT);
    OnWindow(d, [](TFrm_Hoofd& w) {
      EXPECT_EQ(w.PageControl1->active_page_index(), 1);
      EXPECT_EQ(w.caption(), "Overzicht");
      EXPECT_EQ(w.active_control(), w.PageControl1);
      // No total stored yet: the overview shows 0.
      EXPECT_EQ(w.DBEdit1->text(), "0");
    });
    d.key(VK_PRIOR);
    OnWindow(d, [](TFrm_Hoofd& w) {
      EXPECT_EQ(w.PageControl1->active_page_index(), 0);
      EXPECT_EQ(w.caption(), "Nog te verrekenen verliezen uit Box I");
      EXPECT_EQ(w.active_control(), w.DBGrid_Verliezen);
    });
    // Two pages: either key reaches the other one, wrapping at the ends.
    d.key(VK_PRIOR);
    OnWindow(d, [](TFrm_Hoofd& w) { EXPECT_EQ(w.PageControl1->active_page_index(), 1); });
    d.key(VK_NEXT);
    OnWindow(d, [](TFrm_Hoofd& w) { EXPECT_EQ(w.PageControl1->active_page_index(), 0); });
    d.key(VK_F12);
  });
}

TEST_F(CommandsTest, LeavingTheLossPageRecomputesTheTotalShownOnTheOverview) {
  Call({}, [&](uitest::Driver& d) {
    d.on_ui([] { entry::call_state().totals_current = false; });
    d.key(VK_NEXT);
    OnWindow(d, [](TFrm_Hoofd& w) {
      EXPECT_TRUE(entry::call_state().totals_current);
      EXPECT_EQ(store::DataModule1->Tbl_TotalenVERLIEZEN->as_float(), 1000);
      EXPECT_NE(w.DBEdit1->text(), "0");
    });
    d.key(VK_F12);
  });
  EXPECT_EQ(StoredTotal("B_Totalen", 7), 1000);
}

TEST_F(CommandsTest, TheDeclarantButtonsSwitchViewBannerAndTheDeclarantHandedBack) {
  int last = Call({}, [&](uitest::Driver& d) {
    ClickButton(d, &TFrm_Hoofd::SpeedButtonWisselVrouw);
    OnWindow(d, [](TFrm_Hoofd& w) {
      EXPECT_EQ(entry::call_state().declarant, 2);
      EXPECT_EQ(Losses().record_count(), 2);
      EXPECT_EQ(Losses().filter(), "Aangever = 2");
      EXPECT_EQ(w.ToolBar->color(), support::ColorBannerPartner);
      EXPECT_EQ(w.StatusBar_Verliezen->panel(0).text, "Bladeren");
      EXPECT_EQ(w.caption(), "Nog te verrekenen verliezen uit Box I");
      EXPECT_EQ(w.active_control(), w.DBGrid_Verliezen);
    });
    ClickButton(d, &TFrm_Hoofd::SpeedButtonWisselMan);
    OnWindow(d, [](TFrm_Hoofd& w) {
      EXPECT_EQ(entry::call_state().declarant, 1);
      EXPECT_EQ(Losses().record_count(), 1);
      EXPECT_EQ(w.ToolBar->color(), support::ColorBannerBelastingplichtige);
    });
    ClickButton(d, &TFrm_Hoofd::SpeedButtonWisselVrouw);
    d.key(VK_F12);
  });
  EXPECT_EQ(last, 2);
  // Each switch committed the focused grid's line and so stored the sum.
  EXPECT_EQ(StoredTotal("B_Totalen", 7), 1000);
  EXPECT_EQ(StoredTotal("P_Totalen", 7), 2900);
}

TEST_F(CommandsTest, TheButtonOfTheShownDeclarantStoresItsTotalAndReopensTheView) {
  Call({}, [&](uitest::Driver& d) {
    ClickButton(d, &TFrm_Hoofd::SpeedButtonWisselMan);
    OnWindow(d, [](TFrm_Hoofd&) {
      EXPECT_EQ(entry::call_state().declarant, 1);
      EXPECT_EQ(Losses().state(), data::DataSetState::Browse);
    });
    EXPECT_EQ(StoredTotal("B_Totalen", 7), 1000);
    d.key(VK_F12);
  });
}

TEST_F(CommandsTest, OnTheOverviewTheSwitchKeepsThePageAndFocusesThePageControl) {
  Call({}, [&](uitest::Driver& d) {
    d.key(VK_NEXT);
    ClickButton(d, &TFrm_Hoofd::SpeedButtonWisselVrouw);
    OnWindow(d, [](TFrm_Hoofd& w) {
      EXPECT_EQ(w.PageControl1->active_page_index(), 1);
      EXPECT_EQ(w.caption(), "Overzicht");
      EXPECT_EQ(w.active_control(), w.PageControl1);
    });
    d.key(VK_F12);
  });
}

TEST_F(CommandsTest, NieuwAppendsALineOnlyOnTheLossPageAndNotWhileOneIsPending) {
  Call({}, [&](uitest::Driver& d) {
    d.key(VK_INSERT);
    OnWindow(d, [](TFrm_Hoofd& w) {
      EXPECT_EQ(Losses().state(), data::DataSetState::Insert);
      EXPECT_EQ(w.StatusBar_Verliezen->panel(0).text, "Invoegen");
    });
    // A second Insert neither posts the pending line nor starts another.
    d.key(VK_INSERT);
    OnWindow(d, [](TFrm_Hoofd&) {
      EXPECT_EQ(Losses().state(), data::DataSetState::Insert);
      EXPECT_EQ(Losses().record_count(), 1);
    });
    d.key(VK_ESCAPE);
    d.key(VK_NEXT);
    d.key(VK_INSERT);
    OnWindow(d, [](TFrm_Hoofd&) { EXPECT_EQ(Losses().state(), data::DataSetState::Browse); });
    d.key(VK_F12);
  });
  EXPECT_EQ(StoredLines().size(), 3u);
}

TEST_F(CommandsTest, TheWasteBinDeletesTheCurrentLineAtOnceButNotOnTheOverview) {
  AddLoss(7, "Tweede eigen verlies", 300, "1");
  Call({}, [&](uitest::Driver& d) {
    ClickButton(d, &TFrm_Hoofd::SpeedButton2);
    OnWindow(d, [](TFrm_Hoofd&) { EXPECT_EQ(Losses().record_count(), 1); });
    d.key(VK_NEXT);
    ClickButton(d, &TFrm_Hoofd::SpeedButton2);
    d.key(VK_PRIOR);
    OnWindow(d, [](TFrm_Hoofd&) { EXPECT_EQ(Losses().record_count(), 1); });
    d.key(VK_F12);
  });
  EXPECT_TRUE(stray_boxes().empty()) << stray_boxes().front();
  int own_lines = 0;
  for (const Line& l : StoredLines())
    if (l.aangever == "1") ++own_lines;
  EXPECT_EQ(own_lines, 1);
}

TEST_F(CommandsTest, TheWasteBinOnAnEmptyListDoesNothing) {
  CallArgs args;
  args.id = 9;
  AddBelastingplichtige(9, "Leeg", "", "N");
  Call(args, [&](uitest::Driver& d) {
    ClickButton(d, &TFrm_Hoofd::SpeedButton2);
    OnWindow(d, [](TFrm_Hoofd&) { EXPECT_EQ(Losses().record_count(), 0); });
    d.key(VK_F12);
  });
  EXPECT_TRUE(stray_boxes().empty()) << stray_boxes().front();
}

// The next-control messages (WM_NEXTDLGCTL) the window's thread takes from
// its queue, seen by a message hook on that thread, as "wParam,lParam".
std::vector<std::string>* g_next_control_messages = nullptr;
HWND g_next_control_window = nullptr;

LRESULT CALLBACK RecordNextControlMessage(int code, WPARAM removed, LPARAM lp) {
  const MSG* m = reinterpret_cast<const MSG*>(lp);
  if (code == HC_ACTION && removed == PM_REMOVE && g_next_control_messages && m->message == WM_NEXTDLGCTL &&
      m->hwnd == g_next_control_window)
    g_next_control_messages->push_back(std::to_string(m->wParam) + "," + std::to_string(m->lParam));
  return CallNextHookEx(nullptr, code, removed, lp);
}

// Up asks for the previous control in tab order: the window posts itself
// WM_NEXTDLGCTL (1, 0) and its loop handles it after the key. On the loss
// page the grid is the only control that takes the focus, so the focus
// comes back to it, and the grid still moves its row.
TEST_F(CommandsTest, UpPostsThePreviousControlMessageAndTheGridMovesItsRow) {
  AddLoss(7, "Tweede eigen verlies", 300, "1");
  std::vector<std::string> posted;
  HHOOK hook = nullptr;
  Call({}, [&](uitest::Driver& d) {
    OnWindow(d, [&](TFrm_Hoofd& w) {
      g_next_control_messages = &posted;
      g_next_control_window = w.handle();
      hook = SetWindowsHookExA(WH_GETMESSAGE, RecordNextControlMessage, nullptr, GetCurrentThreadId());
    });
    ASSERT_NE(hook, nullptr);
    d.key(VK_DOWN);
    OnWindow(d, [&](TFrm_Hoofd&) {
      EXPECT_EQ(Losses().rec_no(), 2);
      EXPECT_TRUE(posted.empty()) << "Down posted " << posted.front();
    });
    d.key(VK_UP);
    d.wait_until([&] { return !posted.empty(); });
    OnWindow(d, [&](TFrm_Hoofd& w) {
      EXPECT_EQ(posted, std::vector<std::string>{"1,0"});
      EXPECT_EQ(Losses().rec_no(), 1);
      EXPECT_EQ(w.active_control(), w.DBGrid_Verliezen);
      UnhookWindowsHookEx(hook);
      g_next_control_messages = nullptr;
    });
    d.key(VK_F12);
  });
}

TEST_F(CommandsTest, TheTotalOnTheOverviewCannotTakeTheFocus) {
  Call({}, [&](uitest::Driver& d) {
    d.key(VK_NEXT);
    HWND edit = nullptr, panel = nullptr;
    OnWindow(d, [&](TFrm_Hoofd& w) {
      edit = w.DBEdit1->handle();
      panel = w.Panel2->handle();
    });
    d.click(edit, 5, 5);
    OnWindow(d, [](TFrm_Hoofd& w) { EXPECT_EQ(w.active_control(), w.PageControl1); });
    d.click(panel, 3, 3);
    OnWindow(d, [](TFrm_Hoofd& w) { EXPECT_EQ(w.active_control(), w.PageControl1); });
    d.key(VK_F12);
  });
}

}  // namespace
}  // namespace windowtest
