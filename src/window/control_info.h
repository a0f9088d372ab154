#pragma once
// What the store's commit needs to know of a window control: its exact kind
// among the data-aware controls and the data source it shows.
#include "src/store/screen.h"

namespace ui {
class Control;
}

namespace window {

// The exact kind of `control` (a kind derived from the data grid or the
// data-aware edit box counts as derived, a grid's cell editor as another
// control) and its data source. No control gives kind Other and no source.
store::ControlInfo ControlInfoOf(ui::Control* control);

}  // namespace window
