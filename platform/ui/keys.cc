#include "platform/ui/keys.h"

namespace ui {

Shift current_shift() {
  Shift s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= kShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= kCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= kAlt;
  return s;
}

namespace {

std::string key_name(WORD key) {
  if (key >= VK_F1 && key <= VK_F24) return "F" + std::to_string(key - VK_F1 + 1);
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
  switch (key) {
    case VK_BACK: return "BkSp";
    case VK_TAB: return "Tab";
    case VK_RETURN: return "Enter";
    case VK_ESCAPE: return "Esc";
    case VK_SPACE: return "Space";
    case VK_PRIOR: return "PgUp";
    case VK_NEXT: return "PgDn";
    case VK_END: return "End";
    case VK_HOME: return "Home";
    case VK_LEFT: return "Left";
    case VK_UP: return "Up";
    case VK_RIGHT: return "Right";
    case VK_DOWN: return "Down";
    case VK_INSERT: return "Ins";
    case VK_DELETE: return "Del";
  }
  return "#" + std::to_string(key);
}

}  // namespace

std::string shortcut_text(const ShortCut& shortcut) {
  if (shortcut.key == 0) return {};
  std::string s;
  if (shortcut.shift & kShift) s += "Shift+";
  if (shortcut.shift & kCtrl) s += "Ctrl+";
  if (shortcut.shift & kAlt) s += "Alt+";
  return s + key_name(shortcut.key);
}

}  // namespace ui
