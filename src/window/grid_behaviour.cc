// What the loss window lays over the data grid's own editing: cell colours,
// the Enter key, the amount filter, the cell editor's colours, leaving the
// grid, dropping an empty new line and recovering from bad input.
#include <exception>
#include <string>
#include <typeinfo>

#include "platform/base/currency.h"
#include "platform/base/errors.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/ui/canvas.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/dialogs.h"
#include "src/store/data_module.h"
#include "src/support/constants.h"
#include "src/window/hoofd.h"
#include "src/window/rules/amount_filter.h"
#include "src/window/rules/input_recovery_rules.h"

namespace {

constexpr char kEnter = 13;

// The amount column of the loss grid.
constexpr int kAmountColumn = 1;
constexpr const char* kAmountFieldName = "BEDRAG";

bool IsPending(const data::DataSet* dataset) {
  if (!dataset) return false;
  data::DataSetState s = dataset->state();
  return s == data::DataSetState::Edit || s == data::DataSetState::Insert;
}

// The amount of the drawn row is below zero, read as currency as the field
// stores it (an empty amount counts as 0).
bool DrawnAmountNegative(const ui::DbGrid& grid) {
  data::Field* amount = grid.column_field(kAmountColumn);
  const engine::Record* row = grid.drawn_row();
  if (!amount || !row) return false;
  engine::Value v = amount->value(*row);
  if (v.is_float()) return base::Currency::from_double(v.as_float()).units < 0;
  if (v.is_int()) return v.as_int() < 0;
  return false;
}

window_rules::ActiveControl KindOf(const ui::Control* control) {
  using window_rules::ActiveControl;
  if (!control) return ActiveControl::None;
  if (dynamic_cast<const ui::GridEditor*>(control)) return ActiveControl::CellEditor;
  if (dynamic_cast<const ui::DbEdit*>(control)) return ActiveControl::DataEdit;
  if (typeid(*control) == typeid(ui::DbGrid)) return ActiveControl::DataGrid;
  return ActiveControl::Other;
}

// Carries out a recovery on a cell editor or a data-aware edit box. False
// when a step failed (a field that cannot be changed now): the error is then
// better shown than passed over.
bool RecoverInputControl(ui::Control& control, const window_rules::Recovery& r) {
  try {
    if (auto* editor = dynamic_cast<ui::GridEditor*>(&control)) {
      if (r.clear_editor_text) editor->set_text("");
      if (r.paint_red) editor->set_color(ui::kRed);
      return true;
    }
    if (auto* edit = dynamic_cast<ui::DbEdit*>(&control)) {
      if (r.set_field_null) {
        if (data::Field* f = edit->field()) f->clear();
      }
      if (r.paint_red) edit->set_color(ui::kRed);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Carries out a recovery on the grid itself: its cell editor emptied, the
// field of its selected column made null, the editor red. False when one of
// the steps failed, most often because no cell editor exists yet.
bool RecoverGrid(ui::DbGrid& grid, const window_rules::Recovery& r) {
  try {
    ui::GridEditor* editor = grid.editor();
    if (!editor) return false;
    if (r.clear_editor_text) editor->set_text("");
    if (r.set_field_null) {
      data::Field* f = grid.selected_field();
      if (!f) return false;
      f->clear();
    }
    if (r.paint_red) editor->set_color(ui::kRed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void TFrm_Hoofd::DBGrid_VerliezenDrawColumnCell(ui::DbGrid& sender, const RECT& rect, int data_col,
                                                const ui::GridColumn& column, unsigned state) {
  ui::Canvas& canvas = sender.canvas();

  if (DrawnAmountNegative(sender) && base::same_name(column.field_name, kAmountFieldName)) {
    canvas.set_font_color(ui::kRed);
  }

  ui::Color row_color = support::ColorGridRowBrowse;
  ui::Color focus_color = support::ColorGridCellBrowse;
  data::DataSet* losses = store::DataModule1 ? store::DataModule1->Tbl_Verliezen : sender.dataset();
  if (IsPending(losses)) {
    row_color = ui::kSilver;
    focus_color = ui::kGray;
  }

  const bool current_row = sender.row() > 0 && sender.row() == sender.drawn_screen_row();
  if (current_row) {
    canvas.set_brush_color(row_color);
    canvas.set_font_color(ui::kWhite);
    if (state & ui::kCellFocused) canvas.set_brush_color(focus_color);
  } else {
    canvas.set_brush_color(ui::kWhite);
  }

  sender.default_draw_column_cell(rect, data_col, column, state);
}

void TFrm_Hoofd::GTDBForm1GTOnKeyPress(char& key) {
  if (key != kEnter) return;

  if (auto* grid = dynamic_cast<ui::DbGrid*>(active_control())) {
    if (grid->selected_index() >= grid->field_count() - 1) {
      // A changed pending line is posted first, an untouched new one dropped;
      // the new line's event moves the grid back to the description.
      data::DataSet* dataset = grid->dataset();
      if (dataset && dataset->active()) dataset->append();
    } else {
      grid->set_selected_index(grid->selected_index() + 1);
    }
    // The character goes on: the grid writes the cell and, unless the amount
    // filter drops it, opens or closes its cell editor.
    return;
  }

  // Anywhere else, the open cell editor included, Enter moves on through the
  // tab order as Tab would.
  key = 0;
  SendMessageA(handle(), WM_NEXTDLGCTL, 0, 0);
}

void TFrm_Hoofd::DBGrid_VerliezenKeyPress(ui::DbGrid& /*sender*/, char& key) {
  if (DBGrid_Verliezen && DBGrid_Verliezen->selected_index() == kAmountColumn) {
    window_rules::FilterAmountKey(key);
  }
}

void TFrm_Hoofd::DBGrid_VerliezenKeyDown(ui::DbGrid& sender, WORD& /*key*/, ui::Shift /*shift*/) {
  if (ui::GridEditor* editor = sender.editor()) editor->set_color(ui::kYellow);
}

void TFrm_Hoofd::DBGrid_VerliezenExit() {
  // Only a move to another control of this window leaves the grid. When the
  // window itself loses the focus (a message box comes up, the user turns to
  // another program, the window closes) the line being typed stays pending.
  if (GetActiveWindow() != handle()) return;
  if (DBGrid_Verliezen) DBGrid_Verliezen->repaint();
  // A declarant view that could not open leaves the table closed, with
  // nothing to read again.
  data::Table* losses = store::DataModule1 ? store::DataModule1->Tbl_Verliezen : nullptr;
  if (losses && losses->active()) losses->refresh();
}

void TFrm_Hoofd::NoEmptyRecord(ui::Control* control) {
  auto* grid = dynamic_cast<ui::DbGrid*>(control);
  if (!grid) return;
  // A grid on a closed table (a refused view) has no line to drop.
  if (!grid->dataset() || !grid->dataset()->active()) return;
  try {
    grid->repaint();
    // Text still in the open cell editor counts as filled: what was typed
    // there would otherwise be thrown away with a line that only looks empty.
    // It is not written into the field here; the post that follows does that,
    // so text the field refuses goes to the usual recovery from bad input.
    bool empty = !(grid->editor_mode() && grid->editor() && !grid->editor()->text().empty());
    for (int i = 0; i < grid->column_count(); ++i) {
      data::Field* f = grid->column_field(i);
      if (f && !f->is_null()) empty = false;
    }
    data::DataSet* dataset = grid->dataset();
    if (empty && dataset) dataset->cancel();
  } catch (const base::Abort&) {
    throw;
  } catch (const base::Exception& e) {
    ui::message_dialog(std::string("Fout in NoEmptyRecord") + "\n" + e.what(), ui::DialogType::warning, MB_OK);
    throw base::Abort();
  }
}

bool TFrm_Hoofd::RecoverFromInputError(const std::exception& e) {
  TFrm_Hoofd* window = Frm_Hoofd();
  ui::Control* active = window ? window->active_control() : nullptr;
  window_rules::Recovery r = window_rules::DecideRecovery(KindOf(active), window_rules::ErrorKindOf(e));
  if (!active || !(r.clear_editor_text || r.set_field_null || r.paint_red)) return r.handled;

  if (auto* grid = dynamic_cast<ui::DbGrid*>(active)) {
    // A failed step leaves the error to the standard box.
    return RecoverGrid(*grid, r) && r.handled;
  }
  return RecoverInputControl(*active, r) && r.handled;
}
