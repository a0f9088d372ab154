#pragma once
// SpeedButton: a flat picture button, 40 by 40 by default, that never takes
// the focus. It shows a raised edge while the mouse is over it and a lowered
// one while pressed; a click (press and release over it, judged by where
// the button goes up) runs on_click. A disabled button draws its picture in
// greys and ignores the mouse.
#include <functional>

#include "platform/ui/control.h"
#include "platform/ui/glyphs.h"

namespace ui {

class SpeedButton : public Control {
 public:
  SpeedButton(Control* parent, int left, Glyph glyph);

  Glyph glyph() const { return glyph_; }
  void set_glyph(Glyph glyph);
  // Runs on_click as a click does.
  void click();

  std::function<void(SpeedButton&)> on_click;

 protected:
  void handle_message(Message& m) override;

 private:
  void paint(HDC dc);

  Glyph glyph_;
  bool hot_ = false;
  bool pressed_ = false;
};

}  // namespace ui
