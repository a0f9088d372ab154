#include "platform/ui/toolbar.h"

namespace ui {

ToolBar::ToolBar(Control* parent) : Control(parent) {
  create_window("VzToolBar", WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 100, 42);
  set_align(Align::top);
  fit_height();
}

void ToolBar::set_color(Color color) {
  Control::set_color(color);
  repaint();
}

void ToolBar::set_button_height(int height) {
  button_height_ = height;
  fit_height();
}

void ToolBar::set_auto_size(bool on) {
  auto_size_ = on;
  fit_height();
}

void ToolBar::set_edges(UINT edges) {
  edges_ = edges;
  fit_height();
  invalidate();
}

void ToolBar::fit_height() {
  if (!auto_size_) return;
  int h = button_height_ + edge_size(BF_TOP) + edge_size(BF_BOTTOM) + 1;
  if (h != height()) {
    set_height(h);
    if (parent()) parent()->realign();
  }
}

ClientCanvas ToolBar::canvas() {
  return ClientCanvas(handle(), font(), color());
}

void ToolBar::handle_message(Message& m) {
  if (m.msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle(), &ps);
    RECT r;
    GetClientRect(handle(), &r);
    HBRUSH b = CreateSolidBrush(to_rgb(color()));
    FillRect(dc, &r, b);
    DeleteObject(b);
    if (edges_) DrawEdge(dc, &r, BDR_SUNKENINNER, edges_);
    if (on_paint) {
      try {
        Canvas canvas(dc);
        canvas.set_font(font());
        canvas.set_brush_color(color());
        on_paint(*this, canvas);
      } catch (...) {
        EndPaint(handle(), &ps);
        throw;
      }
    }
    EndPaint(handle(), &ps);
    return;
  }
  Control::handle_message(m);
}

}  // namespace ui
