#pragma once
// What the window does with bad input before any error box is shown.
//
// When an exception reaches the application uncaught, the window first tries
// to recover: it empties and paints red the control that holds the bad input.
// This is the decision alone, from the kind of the active control and the
// exact kind of the exception; the window carries the actions out.
#include <exception>

namespace window_rules {

// The window's active control as far as recovery tells them apart.
enum class ActiveControl {
  None,        // no control of the window is active
  CellEditor,  // the edit control a data grid places over a cell
  DataEdit,    // a data-aware edit box (of that class or one derived from it)
  DataGrid,    // a control whose class is exactly the data grid class
  Other,
};

// The exception's exact kind; derived kinds do not count as their base.
enum class ErrorKind {
  EditValidation,  // exactly base::EditError
  Conversion,      // exactly base::ConvertError
  Base,            // exactly base::Exception
  Database,        // base::DbError or a kind derived from it: the engine refused
  Other,
};

ErrorKind ErrorKindOf(const std::exception& e);

// The actions, each on the control they concern: for a cell editor its text
// and colour; for a data edit box its field and colour; for the grid its cell
// editor's text and colour and the field of its selected column.
//
// `handled` says the error needs no message once the actions are done. For
// the grid the actions can fail (no cell editor made yet); the window then
// swallows that failure and shows the error after all.
struct Recovery {
  bool clear_editor_text = false;
  bool set_field_null = false;
  bool paint_red = false;
  bool handled = false;
};

Recovery DecideRecovery(ActiveControl control, ErrorKind kind);

}  // namespace window_rules
