// Recovery from bad input: the control holding it is emptied and painted red,
// and the error is shown only where that does not settle it.
#include "platform/base/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/page_control.h"
#include "src/store/data_module.h"
#include "tests/win/grid/loss_window_fixture.h"

namespace gridtest {
namespace {

using data::DataSetState;

class InputRecoveryTest : public LossWindowTest {
 protected:
  // Opens the amount's editor on the first line with text the field will not
  // take.
  void TypeBadAmount(uitest::Driver& d) {
    d.key(VK_TAB);
    d.type("12-");
    d.on_ui([&] {
      ASSERT_TRUE(Grid().editor_mode());
      ASSERT_EQ(Grid().editor()->text(), "12-");
    });
  }
};

// Enter sends the focus back to the grid, and the editor's text reaches the
// field as the editor loses the focus: the grid itself is active then, so the
// amount is emptied as well. Down writes the text while the editor still has
// the focus: only the editor is emptied.
struct BadAmountCase {
  WORD key;
  bool field_emptied;
};

class BadAmountTest : public InputRecoveryTest, public ::testing::WithParamInterface<BadAmountCase> {};

TEST_P(BadAmountTest, IsEmptiedAndRedWithoutAMessage) {
  const BadAmountCase c = GetParam();
  AddLoss("Huur", 1000);
  Run([&](uitest::Driver& d) {
    TypeBadAmount(d);
    d.key(c.key);
    EXPECT_EQ(MessageBoxShown(d), "");
    d.on_ui([&] {
      EXPECT_EQ(Grid().editor()->text(), "");
      EXPECT_EQ(Grid().editor()->color(), ui::kRed);
      EXPECT_EQ(Losses().state(), DataSetState::Edit) << "the line stays as it was";
      EXPECT_EQ(store::DataModule1->Tbl_VerliezenBEDRAG->is_null(), c.field_emptied);
      if (IsWindowVisible(Grid().editor()->handle())) {
        Grid().editor()->repaint();
        Shot shot(Grid().editor()->handle());
        EXPECT_EQ(shot.at(Grid().editor()->client_width() - 3, 2), 0x000000FFu);
      }
    });
    // The next key in the grid makes the editor yellow again.
    d.type("3");
    d.on_ui([&] { EXPECT_EQ(Grid().editor()->color(), ui::kYellow); });
    d.key(VK_ESCAPE);
  });
}

INSTANTIATE_TEST_SUITE_P(CommittingKeys, BadAmountTest,
                         ::testing::Values(BadAmountCase{VK_RETURN, true}, BadAmountCase{VK_DOWN, false}),
                         [](const ::testing::TestParamInfo<BadAmountCase>& info) {
                           return std::string(info.param.key == VK_RETURN ? "Enter" : "Down");
                         });

struct GridErrorCase {
  const char* name;
  bool editor_made;
  bool base_kind;  // a plain base::Exception, else a conversion error
  bool message;
};

class GridErrorTest : public InputRecoveryTest, public ::testing::WithParamInterface<GridErrorCase> {};

TEST_P(GridErrorTest, WhileTheGridHasTheFocus) {
  const GridErrorCase& c = GetParam();
  AddLoss("Huur", 1000);
  Run([&](uitest::Driver& d) {
    if (c.editor_made) {
      d.type("Auto");    // a changed description, editor made
      d.key(VK_RETURN);  // back to the grid
    }
    d.on_ui([&] {
      ASSERT_EQ(Window().active_control(), &Grid());
      RunSoon([&] {
        if (c.base_kind)
          ui::handle_exception(&Grid(), base::Exception("Proef met het basistype"));
        else
          ui::handle_exception(&Grid(), base::ConvertError("'x' is geen geldig getal"));
      });
    });
    std::string box = MessageBoxShown(d, 2000);
    if (c.message)
      EXPECT_NE(box, "");
    else
      EXPECT_EQ(box, "");
    d.on_ui([&] {
      if (c.editor_made) {
        EXPECT_EQ(Grid().editor()->text(), "");
        EXPECT_EQ(Grid().editor()->color(), ui::kRed);
        EXPECT_TRUE(store::DataModule1->Tbl_VerliezenOMSCHRIJVING->is_null());
      } else {
        EXPECT_EQ(Grid().editor(), nullptr);
        EXPECT_EQ(Losses().state(), DataSetState::Browse);
      }
    });
    d.key(VK_ESCAPE);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Errors, GridErrorTest,
    ::testing::Values(GridErrorCase{"ConversionWithEditor", true, false, false},
                      GridErrorCase{"BaseKindWithEditor", true, true, true},
                      // Without a cell editor the recovery cannot be done: the error shows.
                      GridErrorCase{"ConversionWithoutEditor", false, false, true}),
    [](const ::testing::TestParamInfo<GridErrorCase>& info) { return std::string(info.param.name); });

TEST_F(InputRecoveryTest, ErrorWithNoActiveControlIsShownAndChangesNothing) {
  AddLoss("Huur", 1000);
  Run([&](uitest::Driver& d) {
    d.type("Auto");
    d.key(VK_RETURN);
    d.on_ui([&] {
      SetFocus(nullptr);
      ASSERT_EQ(Window().active_control(), nullptr);
      RunSoon([&] { ui::handle_exception(&Window(), base::ConvertError("'x' is geen geldig getal")); });
    });
    EXPECT_EQ(MessageBoxShown(d, 2000), "Error|'x' is geen geldig getal");
    d.on_ui([&] {
      EXPECT_EQ(Grid().editor()->text(), "Auto");
      EXPECT_NE(Grid().editor()->color(), ui::kRed);
      EXPECT_EQ(store::DataModule1->Tbl_VerliezenOMSCHRIJVING->as_text(), "Auto");
    });
  });
}

TEST_F(InputRecoveryTest, BadTotalInTheEditBoxIsEmptiedAndRedWithoutAMessage) {
  AddLoss("Huur", 1000);
  Run([&](uitest::Driver& d) {
    d.key(VK_NEXT);
    // The window sends the focus on from the total; take that away to reach
    // the recovery of a focused data-aware edit box.
    d.on_ui([&] {
      ASSERT_EQ(Window().PageControl1->active_page_index(), 1);
      Window().DBEdit1->on_enter = nullptr;
      Window().DBEdit1->set_focus();
      Window().DBEdit1->set_text("");
    });
    d.type("12a");
    d.on_ui([&] { ASSERT_EQ(store::DataModule1->Tbl_Totalen->state(), DataSetState::Edit); });
    // Leaving the page posts the pending total, which the text cannot be.
    d.key(VK_PRIOR);
    EXPECT_EQ(MessageBoxShown(d), "");
    d.on_ui([&] {
      EXPECT_EQ(Window().PageControl1->active_page_index(), 1) << "the page change was refused";
      EXPECT_TRUE(store::DataModule1->Tbl_TotalenVERLIEZEN->is_null());
      EXPECT_EQ(Window().DBEdit1->color(), ui::kRed);
      Window().DBEdit1->repaint();
      Shot shot(Window().DBEdit1->handle());
      EXPECT_EQ(shot.at(Window().DBEdit1->client_width() - 3, 2), 0x000000FFu);
    });
  });
}

}  // namespace
}  // namespace gridtest
