#pragma once
// Panel: a container painted in its colour, with an outer and an inner bevel
// and a caption. The outer bevel is drawn at the edge, then border_width
// pixels of the panel's colour, then the inner bevel; each bevel is
// bevel_width pixels wide. The caption is drawn in the font's colour,
// vertically centred, at the left, centre or right.
#include <string>

#include "platform/ui/control.h"

namespace ui {

enum class Bevel { none, lowered, raised };
enum class TextAlign { left, center, right };

class Panel : public Control {
 public:
  explicit Panel(Control* parent);

  const std::string& caption() const { return caption_; }
  void set_caption(const std::string& caption);
  void set_alignment(TextAlign alignment);
  void set_bevel_inner(Bevel bevel);
  void set_bevel_outer(Bevel bevel);
  void set_bevel_width(int width);
  void set_border_width(int width);
  Bevel bevel_inner() const { return inner_; }
  Bevel bevel_outer() const { return outer_; }
  int bevel_width() const { return bevel_width_; }

 protected:
  void handle_message(Message& m) override;

 private:
  void paint(HDC dc);

  std::string caption_;
  TextAlign alignment_ = TextAlign::center;
  Bevel inner_ = Bevel::none;
  Bevel outer_ = Bevel::raised;
  int bevel_width_ = 1;
  int border_width_ = 0;
};

// Draws a bevel of the given width just inside rect and shrinks rect by it.
void draw_bevel(HDC dc, RECT& rect, Bevel bevel, int width);

}  // namespace ui
