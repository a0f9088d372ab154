#include "platform/ui/status_bar.h"

#include "platform/os/work_timing.h"

namespace ui {

StatusBar::StatusBar(Control* parent) : Control(parent) {
  create_system_window(STATUSCLASSNAMEA, WS_VISIBLE | WS_CLIPCHILDREN | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER,
                       0, 0, 0, 200, 21);
  SendMessageA(handle(), SB_SIMPLE, FALSE, 0);
  set_align(Align::bottom);
}

void StatusBar::add_panel(const StatusPanel& panel) {
  panels_.push_back(panel);
  apply_parts();
  for (int i = 0; i < panel_count(); ++i) apply_panel(i);
}

void StatusBar::set_panel_width(int index, int width) {
  panels_.at(static_cast<size_t>(index)).width = width;
  apply_parts();
}

void StatusBar::set_panel_style(int index, PanelStyle style) {
  StatusPanel& p = panels_.at(static_cast<size_t>(index));
  if (p.style == style) return;
  p.style = style;
  apply_panel(index);
}

// The same text again changes nothing on the screen; under Wine each
// setting has the bar draw the panel again, and the data set's state is shown
// at every change of it.
void StatusBar::set_panel_text(int index, const std::string& text) {
  StatusPanel& p = panels_.at(static_cast<size_t>(index));
  if (p.text == text) return;
  p.text = text;
  apply_panel(index);
}

void StatusBar::apply_parts() {
  std::vector<int> edges;
  int right = 0;
  for (size_t i = 0; i < panels_.size(); ++i) {
    right += panels_[i].width;
    edges.push_back(i + 1 == panels_.size() ? -1 : right);
  }
  if (edges.empty()) edges.push_back(-1);
  os::TimedSystemCall timed(os::SystemCall::window);
  SendMessageA(handle(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  for (int i = 0; i < panel_count(); ++i) apply_panel(i);
}

void StatusBar::apply_panel(int index) {
  os::TimedSystemCall timed(os::SystemCall::window);
  const StatusPanel& p = panels_[static_cast<size_t>(index)];
  if (p.style == PanelStyle::owner_draw)
    SendMessageA(handle(), SB_SETTEXTA, index | SBT_OWNERDRAW, index);
  else
    SendMessageA(handle(), SB_SETTEXTA, index, reinterpret_cast<LPARAM>(p.text.c_str()));
  RECT r = panel_rect(index);
  InvalidateRect(handle(), &r, TRUE);
}

RECT StatusBar::panel_rect(int index) const {
  RECT r = {};
  SendMessageA(handle(), SB_GETRECT, index, reinterpret_cast<LPARAM>(&r));
  return r;
}

bool StatusBar::reflect(Message& m) {
  if (m.msg != WM_DRAWITEM) return false;
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.lparam);
  Canvas canvas(dis->hDC);
  canvas.set_font(font());
  canvas.set_brush_color(kButtonFace);
  canvas.fill_rect(dis->rcItem);
  int index = static_cast<int>(dis->itemID);
  if (on_draw_panel) on_draw_panel(*this, index, dis->rcItem, canvas);
  m.result = TRUE;
  return true;
}

void StatusBar::handle_message(Message& m) {
  Control::handle_message(m);
  if (m.msg == WM_SIZE) apply_parts();
}

}  // namespace ui
