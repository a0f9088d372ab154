#pragma once
// ToolBar: a bar along the top of its parent that holds speed buttons.
//
// It paints itself in its colour with the edges it is given (left, top and
// right by default), the inner edge lowered. With automatic height it is
// button_height plus its edges high (42 for 40-pixel buttons). canvas()
// gives a canvas over its client area for text painted on top of the bar;
// such text is no part of the bar's own painting and goes at its next paint.
// on_paint, when set, runs after each paint of the bar with a canvas like
// canvas(), for text that should outlast repaints.
#include <functional>

#include "platform/ui/canvas.h"
#include "platform/ui/control.h"

namespace ui {

class ToolBar : public Control {
 public:
  explicit ToolBar(Control* parent);

  void set_color(Color color) override;
  void set_flat(bool flat) { flat_ = flat; }
  bool flat() const { return flat_; }
  void set_button_height(int height);
  int button_height() const { return button_height_; }
  void set_auto_size(bool on);
  // Edges: BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM, any combination.
  void set_edges(UINT edges);

  // A canvas over the bar's client area with the bar's font and its colour
  // as brush.
  ClientCanvas canvas();

  std::function<void(ToolBar&, Canvas&)> on_paint;

 protected:
  void handle_message(Message& m) override;

 private:
  void fit_height();
  int edge_size(UINT side) const { return (edges_ & side) ? 1 : 0; }

  bool flat_ = true;
  bool auto_size_ = true;
  int button_height_ = 40;
  UINT edges_ = BF_LEFT | BF_TOP | BF_RIGHT;
};

}  // namespace ui
