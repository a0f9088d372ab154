#pragma once
// A font description as the controls keep it: face, character height in
// pixels, style and colour. Handles are made from it where needed
// (make_font); the description itself is a plain value that can be copied,
// compared and scaled.
#include <string>

#include "platform/ui/color.h"

namespace ui {

struct Font {
  std::string face = "MS Sans Serif";
  int height = 11;  // character height in pixels (8 points at 96 dots per inch)
  bool bold = false;
  bool italic = false;
  Color color = kWindowText;

  bool operator==(const Font&) const = default;
};

// Pixel height of a font of the given point size on the screen.
int points_to_pixels(int points);

// A new GDI font for the description; the caller deletes it.
HFONT make_font(const Font& font);

}  // namespace ui
