// What typing leaves in the loss grid's cell editor: whole amounts with a
// minus sign in the amount column, anything in the description.
#include "platform/data/table.h"
#include "platform/ui/db_grid.h"
#include "tests/win/grid/loss_window_fixture.h"

namespace gridtest {
namespace {

class AmountFilterTest : public LossWindowTest {};

struct TypingCase {
  int column;
  const char* typed;
  const char* editor_text;
};

TEST_F(AmountFilterTest, EditorKeepsOnlyWhatTheColumnAccepts) {
  const TypingCase cases[] = {
      // Separators, exponent and plus are dropped by the filter.
      {1, "1.250,-", "1250-"},
      {1, "E+e5", "5"},
      // '%' and '\'' pass the filter, and the numeric field refuses them.
      {1, "%'7%", "7"},
      {1, "-30 a", "-30"},
      {0, "E%1a.,+'", "E%1a.,+'"},
  };
  AddLoss("Huur", 1000);
  Run([&](uitest::Driver& d) {
    for (const TypingCase& c : cases) {
      d.on_ui([&] { Grid().set_selected_index(c.column); });
      d.type(c.typed);
      d.on_ui([&] {
        ASSERT_TRUE(Grid().editor_mode()) << c.typed;
        EXPECT_EQ(Grid().editor()->text(), c.editor_text) << "typed " << c.typed << " in column " << c.column;
      });
      d.key(VK_ESCAPE);  // the editor closes and the line gets its values back
      d.on_ui([&] { ASSERT_EQ(Losses().state(), data::DataSetState::Browse); });
    }
    d.on_ui([&] { EXPECT_EQ(StoredLines(), (std::vector<StoredLine>{{"Huur", 1000.0, "1"}})); });
  });
}

}  // namespace
}  // namespace gridtest
