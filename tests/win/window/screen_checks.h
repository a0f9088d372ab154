#pragma once
// Reading back what the user sees: a saved screenshot, and the exact
// pixels a line of text leaves on a status-bar panel, to compare a panel on
// screen or in a picture with the text it must show.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/win.h"

namespace windowtest {

// A 24-bit BMP file as SaveScreenshot writes it, read back.
class Picture {
 public:
  // nullopt when the file is missing or not such a picture.
  static std::optional<Picture> Load(const std::string& path);

  int width() const { return width_; }
  int height() const { return height_; }
  // 0x00BBGGRR; (0, 0) is the top-left corner.
  COLORREF At(int x, int y) const;
  // The colours of a rectangle, row by row, as Pixels() reads the screen.
  std::vector<COLORREF> Area(const RECT& rect) const;
  bool Holds(const RECT& rect, COLORREF colour) const;

 private:
  int width_ = 0, height_ = 0, stride_ = 0;
  std::vector<unsigned char> bits_;  // bottom row first
};

// The colours of an area of the given size on which draw paints with a
// canvas of the given font and ground colour, the rectangle (0, 0, width,
// height) already filled with the ground.
std::vector<COLORREF> DrawnArea(const ui::Font& font, ui::Color ground, int width, int height,
                                const std::function<void(ui::Canvas&, const RECT&)>& draw);

// Such an area with text drawn in black on the ground at its top-left
// corner; an empty text leaves it blank.
std::vector<COLORREF> AreaShowing(const ui::Font& font, ui::Color ground, int width, int height,
                                  const std::string& text);

// An owner-drawn status-bar panel showing text: the canvas the bar prepares
// has the bar's font on a button-face ground.
std::vector<COLORREF> PanelShowing(const ui::Font& font, int width, int height, const std::string& text);

// The rectangle moved from one window's client coordinates to another's.
RECT MapRect(HWND from, HWND to, RECT rect);

}  // namespace windowtest
