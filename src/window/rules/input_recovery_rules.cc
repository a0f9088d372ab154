#include "src/window/rules/input_recovery_rules.h"

#include "platform/base/errors.h"

namespace window_rules {

ErrorKind ErrorKindOf(const std::exception& e) {
  if (base::is_exactly<base::EditError>(e)) return ErrorKind::EditValidation;
  if (base::is_exactly<base::ConvertError>(e)) return ErrorKind::Conversion;
  if (base::is_exactly<base::Exception>(e)) return ErrorKind::Base;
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
  // Whatever the error, with the grid itself active its cell is emptied.
  if (control == ActiveControl::DataGrid) {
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
