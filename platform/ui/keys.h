#pragma once
// Modifier state of a key event and the names of keys as menus show them.
#include <string>

#include "platform/ui/win.h"

namespace ui {

using Shift = unsigned;
constexpr Shift kShift = 1;
constexpr Shift kCtrl = 2;
constexpr Shift kAlt = 4;

// The modifiers held down now (GetKeyState).
Shift current_shift();

// A menu shortcut: a virtual-key code with its modifiers; key 0 is none.
struct ShortCut {
  WORD key = 0;
  Shift shift = 0;
  bool operator==(const ShortCut&) const = default;
};

// "Ins", "F12", "Ctrl+Del", ...: the text a menu item shows for its shortcut.
std::string shortcut_text(const ShortCut& shortcut);

}  // namespace ui
