#include "src/window/control_info.h"

#include <typeinfo>

#include "platform/ui/db_edit.h"
#include "platform/ui/db_grid.h"

namespace window {

store::ControlInfo ControlInfoOf(ui::Control* control) {
  store::ControlInfo info;
  if (!control) return info;
  if (auto* grid = dynamic_cast<ui::DbGrid*>(control)) {
    info.kind = typeid(*control) == typeid(ui::DbGrid) ? store::ControlKind::DataGrid
                                                       : store::ControlKind::DerivedDataAware;
    info.data_source = grid->data_source();
  } else if (auto* edit = dynamic_cast<ui::DbEdit*>(control)) {
    info.kind = typeid(*control) == typeid(ui::DbEdit) ? store::ControlKind::DataEdit
                                                       : store::ControlKind::DerivedDataAware;
    info.data_source = edit->data_source();
  }
  return info;
}

}  // namespace window
