#include "src/store/screen.h"

namespace store {

namespace {
Screen* active_screen = nullptr;
}

Screen* ActiveScreen() { return active_screen; }

void SetScreen(Screen* screen) { active_screen = screen; }

void ShowErrorDialog(const std::string& text) {
  if (active_screen) active_screen->ShowErrorDialog(text);
}

void ShowWarningDialog(const std::string& text) {
  if (active_screen) active_screen->ShowWarningDialog(text);
}

void ShowSystemMessageBox(const std::string& text) {
  if (active_screen) active_screen->ShowSystemMessageBox(text);
}

}  // namespace store
