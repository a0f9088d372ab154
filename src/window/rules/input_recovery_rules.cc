#include "src/window/rules/input_recovery_rules.h"

#include "platform/base/errors.h"

namespace window_rules {

ErrorKind ErrorKindOf(const std::exception& e) {
  if (base::is_exactly<base::EditError>(e)) return ErrorKind::EditValidation;
  if (base::is_exactly<base::ConvertError>(e)) return ErrorKind::Conversion;
  if (base::is_exactly<base::Exception>(e)) return ErrorKind::Base;
  if (dynamic_cast<const base::DbError*>(&e)) return ErrorKind::Database;
  return ErrorKind::Other;
}

Recovery DecideRecovery(ActiveControl control, ErrorKind kind) {
  Recovery r;
  if (control == ActiveControl::None) return r;

  bool input_error = kind == ErrorKind::EditValidation || kind == ErrorKind::Conversion;
  if (input_error && control == ActiveControl::CellEditor) {
    r.clear_editor_text = true;
    r.paint_red = true;
    r.handled = true;
  }
  if (input_error && control == ActiveControl::DataEdit) {
    r.set_field_null = true;
    r.paint_red = true;
    r.handled = true;
  }
  // With the grid itself active its cell is emptied, whatever the error but
  // one of the engine's: a post or save the engine refused (a table another
  // program holds, a full disk) is no bad input, and emptying the cell in
  // silence would lose what the user typed. That error is shown and the
  // cell keeps its text, so the user can try again.
  if (control == ActiveControl::DataGrid && kind != ErrorKind::Database) {
    r.clear_editor_text = true;
    r.set_field_null = true;
    r.paint_red = true;
    r.handled = true;
  }
  // An error of the plain base kind is always shown, recovered or not.
  if (kind == ErrorKind::Base) r.handled = false;
  return r;
}

}  // namespace window_rules
