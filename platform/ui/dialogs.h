#pragma once
// Message dialogs of the application: a text, a title that tells the kind
// ("Warning", "Error", "Information", "Confirm"), the kind's icon and the
// buttons asked for (one OK by default). They are modal to the active window
// of the thread. message_box is the plain system box with an owner.
#include <string>

#include "platform/ui/win.h"

namespace ui {

enum class DialogType { warning, error, information, confirmation };

// Returns the button pressed (IDOK, IDYES, ...).
int message_dialog(const std::string& text, DialogType type, UINT buttons = MB_OK);
// The title a dialog of this kind shows.
const char* dialog_title(DialogType type);

int message_box(HWND owner, const std::string& text, const std::string& caption, UINT flags);

}  // namespace ui
