#include "src/window/rules/input_recovery_rules.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/base/errors.h"

namespace {

using namespace window_rules;

// A kind derived from the conversion kind: counts as neither.
class DerivedConvertError : public base::ConvertError {
 public:
  using base::ConvertError::ConvertError;
};

TEST(InputRecoveryRulesTest, ErrorKindIsTheExactType) {
  EXPECT_EQ(ErrorKindOf(base::EditError("x")), ErrorKind::EditValidation);
  EXPECT_EQ(ErrorKindOf(base::ConvertError("x")), ErrorKind::Conversion);
  EXPECT_EQ(ErrorKindOf(base::Exception("x")), ErrorKind::Base);
  EXPECT_EQ(ErrorKindOf(DerivedConvertError("x")), ErrorKind::Other);
  EXPECT_EQ(ErrorKindOf(base::DbError("x")), ErrorKind::Database);
  EXPECT_EQ(ErrorKindOf(base::RangeError("x")), ErrorKind::Other);
  EXPECT_EQ(ErrorKindOf(std::runtime_error("x")), ErrorKind::Other);
}

// Every active control against every kind of error.
TEST(InputRecoveryRulesTest, DecisionTable) {
  struct Effect { bool clear_text, field_null, red, handled; };
  const Effect none{false, false, false, false};
  const Effect editor{true, false, true, true};
  const Effect edit_box{false, true, true, true};
  const Effect grid{true, true, true, true};
  const Effect grid_shown{true, true, true, false};

  // An engine error is never taken for bad input: it is shown, and the
  // grid's cell keeps what the user typed.
  const ErrorKind kinds[] = {ErrorKind::EditValidation, ErrorKind::Conversion, ErrorKind::Base, ErrorKind::Database,
                             ErrorKind::Other};
  struct Row { ActiveControl control; Effect by_kind[5]; };
  const Row rows[] = {
      {ActiveControl::None, {none, none, none, none, none}},
      {ActiveControl::CellEditor, {editor, editor, none, none, none}},
      {ActiveControl::DataEdit, {edit_box, edit_box, none, none, none}},
      {ActiveControl::DataGrid, {grid, grid, grid_shown, none, grid}},
      {ActiveControl::Other, {none, none, none, none, none}},
  };
  for (const Row& row : rows) {
    for (int k = 0; k < 5; ++k) {
      Recovery r = DecideRecovery(row.control, kinds[k]);
      const Effect& e = row.by_kind[k];
      SCOPED_TRACE(testing::Message() << "control " << static_cast<int>(row.control) << ", kind " << k);
      EXPECT_EQ(r.clear_editor_text, e.clear_text);
      EXPECT_EQ(r.set_field_null, e.field_null);
      EXPECT_EQ(r.paint_red, e.red);
      EXPECT_EQ(r.handled, e.handled);
    }
  }
}

}  // namespace
