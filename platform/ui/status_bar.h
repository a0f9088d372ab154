#pragma once
// StatusBar: a bar of panels along the bottom of its parent.
//
// Each panel has a width and a style: text panels show their text, owner-
// drawn panels are painted by on_draw_panel, which gets the panel's index,
// its rectangle and a canvas with the bar's font on an opaque button-face
// background (the rectangle already filled with it). The last panel reaches
// to the right end of the bar whatever its width. Other controls (a progress
// bar) can be placed on the bar as its children.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/control.h"

namespace ui {

enum class PanelStyle { text, owner_draw };

struct StatusPanel {
  std::string text;
  int width = 50;
  PanelStyle style = PanelStyle::text;
};

class StatusBar : public Control {
 public:
  explicit StatusBar(Control* parent);

  void add_panel(const StatusPanel& panel);
  int panel_count() const { return static_cast<int>(panels_.size()); }
  const StatusPanel& panel(int index) const { return panels_.at(static_cast<size_t>(index)); }
  void set_panel_width(int index, int width);
  void set_panel_style(int index, PanelStyle style);
  void set_panel_text(int index, const std::string& text);
  // The panel's rectangle in the bar's client coordinates.
  RECT panel_rect(int index) const;

  std::function<void(StatusBar&, int panel, const RECT& rect, Canvas& canvas)> on_draw_panel;

 protected:
  bool reflect(Message& m) override;
  void handle_message(Message& m) override;

 private:
  void apply_parts();
  void apply_panel(int index);

  std::vector<StatusPanel> panels_;
};

}  // namespace ui
