#pragma once
// The first step of a keystroke that changes the text of a data-aware
// editor (the edit box and the grid's cell editor share it).
//
// The editor is marked modified before the data set is put into edit state,
// so that the data set's change notice does not put the field's text back
// under the typing. True when the keystroke may go on. False, with the mark
// as it was and a beep, when there is no field, the field is read-only or
// the data set cannot enter edit state.
#include "platform/data/data_link.h"
#include "platform/data/field.h"
#include "platform/ui/edit.h"

namespace ui {

bool begin_data_typing(Edit& editor, data::Field* field, data::DataLink& link);

}  // namespace ui
