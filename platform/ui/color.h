#pragma once
// Colours of this layer are Windows colour references (0x00BBGGRR). A value
// with the top bit set names a system colour instead (sys_color), so that a
// control can keep "the button face" or "the window text" and follow the
// user's scheme.
#include "platform/ui/win.h"

namespace ui {

using Color = COLORREF;

constexpr Color sys_color(int index) { return 0x80000000u | static_cast<unsigned>(index); }
constexpr Color kWindowText = sys_color(COLOR_WINDOWTEXT);
constexpr Color kWindow = sys_color(COLOR_WINDOW);
constexpr Color kButtonFace = sys_color(COLOR_BTNFACE);
constexpr Color kButtonText = sys_color(COLOR_BTNTEXT);
constexpr Color kHighlight = sys_color(COLOR_HIGHLIGHT);
constexpr Color kMenuText = sys_color(COLOR_MENUTEXT);
constexpr Color kInactiveCaption = sys_color(COLOR_INACTIVECAPTION);

constexpr Color kBlack = 0x00000000;
constexpr Color kWhite = 0x00FFFFFF;
constexpr Color kRed = 0x000000FF;
constexpr Color kYellow = 0x0000FFFF;
constexpr Color kSilver = 0x00C0C0C0;
constexpr Color kGray = 0x00808080;

// The plain RGB value of a colour, system colours looked up.
inline COLORREF to_rgb(Color c) {
  return (c & 0x80000000u) ? GetSysColor(static_cast<int>(c & 0xFFu)) : c;
}

}  // namespace ui
