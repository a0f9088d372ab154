#include "platform/ui/data_typing.h"

namespace ui {

bool begin_data_typing(Edit& editor, data::Field* field, data::DataLink& link) {
  bool was_modified = editor.modified();
  editor.set_modified(true);
  if (!field || field->read_only() || !link.edit()) {
    editor.set_modified(was_modified);
    MessageBeep(0);
    return false;
  }
  return true;
}

}  // namespace ui
