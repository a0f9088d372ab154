#pragma once
// The pictures of the speed buttons, drawn with GDI into a square area: a
// blue euro sign, a waste bin, a pocket calculator, a man's face and a
// woman's face. Disabled pictures are drawn in greys.
#include "platform/ui/win.h"

namespace ui {

enum class Glyph { none, euro, waste_bin, calculator, man_face, woman_face };

void draw_glyph(HDC dc, Glyph glyph, const RECT& area, bool enabled);

}  // namespace ui
