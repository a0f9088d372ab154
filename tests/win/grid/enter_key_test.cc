// The Enter key in the loss window: through the grid's columns to a new line,
// and on to the next control everywhere else.
#include "platform/data/table.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/page_control.h"
#include "platform/ui/rich_text.h"
#include "tests/win/grid/loss_window_fixture.h"

namespace gridtest {
namespace {

using data::DataSetState;

class EnterKeyTest : public LossWindowTest {};

TEST_F(EnterKeyTest, WalksFromDescriptionToAmountAndThenToANewLine) {
  AddLoss("Huur", 1000);
  Run([&](uitest::Driver& d) {
    d.on_ui([&] {
      EXPECT_EQ(Grid().selected_index(), 0);
      EXPECT_FALSE(Grid().editor_mode());
    });

    // Description selected, no editor: the amount of the same row.
    d.key(VK_RETURN);
    d.on_ui([&] {
      EXPECT_EQ(Grid().selected_index(), 1);
      EXPECT_FALSE(Grid().editor_mode()) << "the amount filter takes the Enter before the grid opens an editor";
      EXPECT_EQ(Losses().state(), DataSetState::Browse);
      EXPECT_EQ(Losses().record_count(), 1);
    });

    // Typing opens the editor; Enter in the open editor only gives the focus
    // back to the grid, with the typed amount in the field.
    d.type("5");
    d.on_ui([&] { ASSERT_TRUE(Grid().editor_mode()); });
    d.key(VK_RETURN);
    d.on_ui([&] {
      EXPECT_EQ(Window().active_control(), &Grid());
      EXPECT_FALSE(Grid().editor_mode());
      EXPECT_EQ(Grid().selected_index(), 1);
      EXPECT_EQ(Losses().state(), DataSetState::Edit);
      EXPECT_EQ(Grid().selected_field()->as_float(), 5.0);
    });

    // Amount selected, no editor: the changed line is posted and a new one
    // opens on its description, editor open.
    d.key(VK_RETURN);
    d.on_ui([&] {
      EXPECT_EQ(StoredLines(), (std::vector<StoredLine>{{"Huur", 5.0, "1"}}));
      EXPECT_EQ(Losses().state(), DataSetState::Insert);
      EXPECT_EQ(Grid().selected_index(), 0);
      EXPECT_TRUE(Grid().editor_mode());
      EXPECT_EQ(Window().active_control(), Grid().editor());
    });

    // A second Enter in that editor is consumed the same way.
    d.key(VK_RETURN);
    d.on_ui([&] {
      EXPECT_EQ(Window().active_control(), &Grid());
      EXPECT_FALSE(Grid().editor_mode());
      EXPECT_EQ(Grid().selected_index(), 0);
      EXPECT_EQ(Losses().state(), DataSetState::Insert);
    });
  });
}

TEST_F(EnterKeyTest, EnterOnAnUntouchedNewLineReplacesItInsteadOfStackingEmptyLines) {
  AddLoss("Huur", 1000);
  Run([&](uitest::Driver& d) {
    d.key(VK_INSERT);  // Nieuw
    d.key(VK_TAB);     // to the amount of the untouched new line
    d.on_ui([&] {
      ASSERT_EQ(Losses().state(), DataSetState::Insert);
      ASSERT_EQ(Grid().selected_index(), 1);
    });
    for (int i = 0; i < 3; ++i) {
      d.key(VK_RETURN);
      d.on_ui([&] {
        EXPECT_EQ(Losses().state(), DataSetState::Insert);
        EXPECT_EQ(Losses().record_count(), 1) << "round " << i;
        EXPECT_EQ(Losses().rec_no(), 2) << "one pending line after the stored one";
        EXPECT_EQ(Grid().selected_index(), 0);
        EXPECT_TRUE(Grid().editor_mode());
      });
      d.key(VK_TAB);  // from the new line's editor to its amount, still untouched
    }
    d.on_ui([&] { EXPECT_EQ(StoredLines(), (std::vector<StoredLine>{{"Huur", 1000.0, "1"}})); });
  });
}

TEST_F(EnterKeyTest, EnterOutsideTheGridOnlyMovesTheFocusOn) {
  AddLoss("Huur", 1000);
  Run([&](uitest::Driver& d) {
    // The note takes the focus on a click; Enter there moves on to the
    // grid, the next control in tab order that takes the focus.
    HWND note = nullptr;
    d.on_ui([&] { note = Window().Memo_Verliezen->handle(); });
    d.click(note, 20, 20);
    d.on_ui([&] { ASSERT_EQ(Window().active_control(), Window().Memo_Verliezen); });
    d.key(VK_RETURN);
    d.on_ui([&] {
      EXPECT_EQ(Window().active_control(), &Grid());
      EXPECT_FALSE(Grid().editor_mode());
      EXPECT_EQ(Grid().selected_index(), 0) << "the grid saw no Enter of its own";
      EXPECT_EQ(Losses().state(), DataSetState::Browse);
    });

    // On the overview the page control has the focus; Enter changes nothing.
    d.key(VK_NEXT);
    d.on_ui([&] { ASSERT_EQ(Window().PageControl1->active_page_index(), 1); });
    d.key(VK_RETURN);
    d.on_ui([&] {
      EXPECT_EQ(Window().PageControl1->active_page_index(), 1);
      EXPECT_EQ(Window().active_control(), Window().PageControl1);
      EXPECT_EQ(Losses().state(), DataSetState::Browse);
      EXPECT_EQ(Losses().record_count(), 1);
    });
  });
}

}  // namespace
}  // namespace gridtest
