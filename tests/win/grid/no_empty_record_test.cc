// NoEmptyRecord on the way out of the list: a new line with nothing in it is
// dropped on a page change or a declarant switch; a line with anything in
// it, a typed 0 included, is kept.
#include "platform/data/table.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/page_control.h"
#include "platform/ui/toolbar.h"
#include "src/entry/call_state.h"
#include "tests/win/grid/loss_window_fixture.h"

namespace gridtest {
namespace {

enum class Leave { PageDown, SwitchButton };

struct EmptyLineCase {
  const char* name;
  // Keys typed on the new line (after Insert); "\r" and "\t" as Enter and Tab.
  const char* typed;
  Leave leave;
  bool kept;
  StoredLine line;  // when kept
};

void TypeKeys(uitest::Driver& d, const std::string& keys) {
  for (char c : keys) {
    if (c == '\r')
      d.key(VK_RETURN);
    else if (c == '\t')
      d.key(VK_TAB);
    else
      d.type(std::string(1, c));
  }
}

class NoEmptyRecordTest : public LossWindowTest, public ::testing::WithParamInterface<EmptyLineCase> {
 protected:
  void LeaveList(uitest::Driver& d, Leave leave) {
    if (leave == Leave::PageDown) {
      d.key(VK_NEXT);
      return;
    }
    HWND bar = nullptr;
    d.on_ui([&] { bar = Window().ToolBar->handle(); });
    d.click(bar, 140, 20);  // SpeedButtonWisselMan, 40 wide from 120
  }
};

TEST_P(NoEmptyRecordTest, DropsOnlyALineWithNothingInIt) {
  const EmptyLineCase& c = GetParam();
  AddLoss("Huur", 1000);
  Run([&](uitest::Driver& d) {
    d.key(VK_INSERT);
    d.on_ui([&] { ASSERT_EQ(Losses().state(), data::DataSetState::Insert); });
    TypeKeys(d, c.typed);
    LeaveList(d, c.leave);
    EXPECT_EQ(MessageBoxShown(d), "");
    d.on_ui([&] {
      std::vector<StoredLine> expected = {{"Huur", 1000.0, "1"}};
      if (c.kept) expected.push_back(c.line);
      EXPECT_EQ(StoredLines(), expected);
      if (c.leave == Leave::PageDown) {
        EXPECT_EQ(Window().PageControl1->active_page_index(), 1);
      }
    });
  });
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NoEmptyRecordTest,
    ::testing::Values(
        EmptyLineCase{"EmptyOnPageChange", "", Leave::PageDown, false, {}},
        EmptyLineCase{"EmptyOnSwitch", "", Leave::SwitchButton, false, {}},
        EmptyLineCase{"EmptyAfterVisitingBothCells", "\t", Leave::PageDown, false, {}},
        EmptyLineCase{"DescriptionOnly", "Nieuw\r", Leave::PageDown, true, {"Nieuw", std::nullopt, "1"}},
        EmptyLineCase{"ZeroAmountOnly", "\t0\r", Leave::SwitchButton, true, {"", 0.0, "1"}},
        // Still in the open cell editor when the page changes: the typed text
        // counts, and is not thrown away with the line.
        EmptyLineCase{"DescriptionStillInTheEditor", "Open", Leave::PageDown, true, {"Open", std::nullopt, "1"}},
        EmptyLineCase{"AmountStillInTheEditor", "\t-75", Leave::SwitchButton, true, {"", -75.0, "1"}}),
    [](const ::testing::TestParamInfo<EmptyLineCase>& info) { return std::string(info.param.name); });

// Text in the amount's editor that is no amount keeps the line (it is not
// empty), and the post on the way out refuses it: the usual recovery empties
// the editor and paints it red, without a message, and the command does not go
// on. Nothing wrong reaches the table.
class BadAmountOnTheWayOutTest : public NoEmptyRecordTest {};

TEST_P(BadAmountOnTheWayOutTest, IsClearedAndPaintedRedAndTheCommandStops) {
  const Leave leave = GetParam().leave;
  AddLoss("Huur", 1000);
  Run([&](uitest::Driver& d) {
    d.key(VK_TAB);
    d.type("12-");  // no amount: the field refuses it when it is written
    LeaveList(d, leave);
    EXPECT_EQ(MessageBoxShown(d, 3000), "") << "bad input is recovered in silence";
    d.on_ui([&] {
      EXPECT_EQ(Window().PageControl1->active_page_index(), 0);
      EXPECT_EQ(entry::call_state().declarant, 1) << "the command did not go on";
      ASSERT_NE(Grid().editor(), nullptr);
      EXPECT_EQ(Grid().editor()->text(), "");
      // PageDown goes on to the grid after the window has handled it, and a
      // key-down in the grid makes the editor yellow again.
      EXPECT_EQ(Grid().editor()->color(), leave == Leave::PageDown ? ui::kYellow : ui::kRed);
      EXPECT_EQ(StoredLines(), (std::vector<StoredLine>{{"Huur", 1000.0, "1"}}));
    });
    d.key(VK_ESCAPE);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BadAmountOnTheWayOutTest,
    ::testing::Values(EmptyLineCase{"PageChange", "", Leave::PageDown, false, {}},
                      EmptyLineCase{"Switch", "", Leave::SwitchButton, false, {}}),
    [](const ::testing::TestParamInfo<EmptyLineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gridtest
