#include "platform/ui/dialogs.h"

namespace ui {

const char* dialog_title(DialogType type) {
  switch (type) {
    case DialogType::warning:
      return "Warning";
    case DialogType::error:
      return "Error";
    case DialogType::information:
      return "Information";
    case DialogType::confirmation:
      return "Confirm";
  }
  return "";
}

int message_dialog(const std::string& text, DialogType type, UINT buttons) {
  UINT icon = MB_ICONWARNING;
  if (type == DialogType::error) icon = MB_ICONERROR;
  if (type == DialogType::information) icon = MB_ICONINFORMATION;
  if (type == DialogType::confirmation) icon = MB_ICONQUESTION;
  return MessageBoxA(GetActiveWindow(), text.c_str(), dialog_title(type), buttons | icon | MB_TASKMODAL);
}

int message_box(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  return MessageBoxA(owner, text.c_str(), caption.c_str(), flags);
}

}  // namespace ui
