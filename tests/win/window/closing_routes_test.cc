// Every way of ending a declarant's view, from every place the focus can be,
// leaves that declarant's stored total equal to the sum of its lines, and
// the closing system commands reach the window through the system's own
// routes (Alt+F4, the title bar's close button).
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "platform/data/table.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/page_control.h"
#include "platform/ui/speed_button.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/window/hoofd.h"
#include "tests/win/window/window_fixture.h"

namespace windowtest {
namespace {

// Presses the title bar's close button: the button press and release as the
// system delivers them to the window.
void PressCloseButton(uitest::Driver& d, TFrm_Hoofd*& window) {
  HWND h = nullptr;
  d.on_ui([&] { h = window->handle(); });
  RECT r;
  GetWindowRect(h, &r);
  int frame = GetSystemMetrics(SM_CXSIZEFRAME);
  int caption = GetSystemMetrics(SM_CYCAPTION);
  POINT p = {r.right - frame - GetSystemMetrics(SM_CXSIZE) / 2, r.top + frame + caption / 2};
  PostMessageA(h, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(p.x, p.y));
  PostMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(p.x - r.left, p.y - r.top));
  d.settle();
}

struct Route {
  const char* name;
  // Ends the view of declarant 1 (the call's declarant).
  std::function<void(uitest::Driver&, TFrm_Hoofd*&)> end;
};

struct Focus {
  const char* name;
  // Changes the first line's amount and leaves the focus where it says.
  std::function<void(uitest::Driver&)> place;
};

class ClosingRoutesTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetWindowInfo(800, 600, 20);
    AddBelastingplichtige(7, "Dhr. A. Jansen", "Mevr. B. Jansen", "J");
    AddLoss(7, "Verlies 2001", 1000, "1");
    AddLoss(7, "Verlies 2002", 250, "1");
    AddLoss(7, "Partner", 90, "2");
    AddTotal("B_Totalen", 7, 1250);
    AddTotal("P_Totalen", 7, 90);
  }

  double SumOfLines(const std::string& aangever) {
    double sum = 0;
    for (const Line& l : StoredLines())
      if (l.id == 7 && l.aangever == aangever) sum += l.bedrag;
    return sum;
  }
};

// Types a new amount into the amount cell of the first line.
void TypeAmount(uitest::Driver& d) {
  d.on_ui([] {
    TFrm_Hoofd* w = entry::call_state().window;
    w->DBGrid_Verliezen->set_selected_index(1);
  });
  d.type("7777");
}

TEST_F(ClosingRoutesTest, EveryRouteStoresTheSumOfTheOutgoingDeclarantsLines) {
  const Route routes[] = {
      {"F12", [](uitest::Driver& d, TFrm_Hoofd*&) { d.key(VK_F12); }},
      {"Alt+F4", [](uitest::Driver& d, TFrm_Hoofd*&) { d.key(VK_F4, ui::kAlt); }},
      {"close button", [](uitest::Driver& d, TFrm_Hoofd*& w) { PressCloseButton(d, w); }},
      {"menu Afsluiten",
       [](uitest::Driver& d, TFrm_Hoofd*&) {
         // Alt opens the menu bar, Enter its first menu, Down to "Afsluiten".
         d.key(VK_MENU);
         d.key(VK_RETURN);
         d.key(VK_DOWN);
         d.key(VK_RETURN);
       }},
      {"partner button",
       [](uitest::Driver& d, TFrm_Hoofd*& w) {
         HWND h = nullptr;
         d.on_ui([&] { h = w->SpeedButtonWisselVrouw->handle(); });
         d.click(h, 20, 20);
         d.key(VK_F12);
       }},
  };
  const Focus places[] = {
      {"grid",
       [](uitest::Driver& d) {
         TypeAmount(d);
         d.key(VK_RETURN);  // the text goes into the field, the editor closes
       }},
      {"cell editor", [](uitest::Driver& d) { TypeAmount(d); }},
      {"page control",
       [](uitest::Driver& d) {
         TypeAmount(d);
         d.key(VK_NEXT);
       }},
  };
  for (const Route& route : routes) {
    for (const Focus& focus : places) {
      SCOPED_TRACE(std::string(route.name) + " with the focus on the " + focus.name);
      Call({}, [&](uitest::Driver& d) {
        TFrm_Hoofd* window = nullptr;
        d.on_ui([&] { window = entry::call_state().window; });
        focus.place(d);
        route.end(d, window);
        EXPECT_TRUE(d.wait_until([] {
          TFrm_Hoofd* w = entry::call_state().window;
          return !w || !w->visible() || entry::call_state().declarant == 2;
        }));
      });
      EXPECT_TRUE(stray_boxes().empty()) << stray_boxes().front();
      double sum = SumOfLines("1");
      EXPECT_NE(sum, 1250) << "the typed amount did not reach the lines";
      EXPECT_EQ(StoredTotal("B_Totalen", 7), sum);
      EXPECT_EQ(StoredTotal("P_Totalen", 7), SumOfLines("2"));
      TearDown();
      SetUp();
    }
  }
}

}  // namespace
}  // namespace windowtest
