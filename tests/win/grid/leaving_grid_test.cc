// Leaving the loss grid for another control of the window settles the line
// being typed and reads the lines again from the table.
#include "platform/data/table.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/rich_text.h"
#include "tests/win/grid/loss_window_fixture.h"

namespace gridtest {
namespace {

class LeavingGridTest : public LossWindowTest {};

TEST_F(LeavingGridTest, PostsTheChangedLineAndReadsTheLinesAgain) {
  AddLoss("Huur", 1000);
  Run([&](uitest::Driver& d) {
    d.type("Auto");
    d.key(VK_RETURN);  // the text is in the line, still pending
    d.on_ui([&] {
      ASSERT_EQ(Losses().state(), data::DataSetState::Edit);
      // Another program adds a line meanwhile.
      AddLoss("Elders", 20);
      EXPECT_EQ(Losses().record_count(), 1);
    });
    HWND note = nullptr;
    d.on_ui([&] { note = Window().Memo_Verliezen->handle(); });
    d.click(note, 20, 20);
    d.on_ui([&] {
      ASSERT_EQ(Window().active_control(), Window().Memo_Verliezen);
      EXPECT_EQ(Losses().state(), data::DataSetState::Browse);
      EXPECT_EQ(Losses().record_count(), 2) << "the lines were read again";
      EXPECT_EQ(StoredLines(), (std::vector<StoredLine>{{"Auto", 1000.0, "1"}, {"Elders", 20.0, "1"}}));
    });
  });
}

TEST_F(LeavingGridTest, AMessageBoxOverTheWindowLeavesTheLinePending) {
  AddLoss("Huur", 1000);
  Run([&](uitest::Driver& d) {
    d.type("Auto");
    d.key(VK_RETURN);
    d.on_ui([&] {
      ASSERT_EQ(Losses().state(), data::DataSetState::Edit);
      RunSoon([] { MessageBoxA(GetActiveWindow(), "Tussendoor", "Proef", MB_OK); });
    });
    EXPECT_EQ(MessageBoxShown(d, 2000), "Proef|Tussendoor");
    d.on_ui([&] {
      EXPECT_EQ(Losses().state(), data::DataSetState::Edit);
      EXPECT_EQ(StoredLines(), (std::vector<StoredLine>{{"Huur", 1000.0, "1"}}));
    });
  });
}

}  // namespace
}  // namespace gridtest
