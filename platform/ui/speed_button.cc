#include "platform/ui/speed_button.h"

namespace ui {

SpeedButton::SpeedButton(Control* parent, int left, Glyph glyph) : Control(parent), glyph_(glyph) {
  int top = 1;
  create_window("VzSpeedButton", WS_VISIBLE | WS_CLIPSIBLINGS, 0, left, top, 40, 40);
}

void SpeedButton::set_glyph(Glyph glyph) {
  glyph_ = glyph;
  invalidate();
}

void SpeedButton::click() {
  if (on_click) on_click(*this);
}

void SpeedButton::paint(HDC dc) {
  RECT r;
  GetClientRect(handle(), &r);
  Color back = parent() ? parent()->color() : color();
  HBRUSH b = CreateSolidBrush(to_rgb(back));
  FillRect(dc, &r, b);
  DeleteObject(b);
  bool on = enabled();
  if (on && pressed_ && hot_)
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  else if (on && (hot_ || pressed_))
    DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  RECT area = r;
  InflateRect(&area, -4, -4);
  if (on && pressed_ && hot_) OffsetRect(&area, 1, 1);
  draw_glyph(dc, glyph_, area, on);
}

void SpeedButton::handle_message(Message& m) {
  switch (m.msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(handle(), &ps);
      paint(dc);
      EndPaint(handle(), &ps);
      return;
    }
    case WM_ERASEBKGND:
      m.result = 1;
      return;
    case WM_MOUSEMOVE: {
      POINT p = {static_cast<short>(LOWORD(m.lparam)), static_cast<short>(HIWORD(m.lparam))};
      RECT r;
      GetClientRect(handle(), &r);
      bool hot = PtInRect(&r, p);
      if (hot && !hot_) {
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, handle(), 0};
        TrackMouseEvent(&tme);
      }
      if (hot != hot_) {
        hot_ = hot;
        invalidate();
      }
      return;
    }
    case WM_MOUSELEAVE:
      hot_ = false;
      invalidate();
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!enabled()) return;
      pressed_ = true;
      hot_ = true;
      SetCapture(handle());
      invalidate();
      return;
    case WM_LBUTTONUP: {
      if (!pressed_) return;
      pressed_ = false;
      ReleaseCapture();
      // Where the button goes up decides, not the hover state: a leave
      // notice can come in between when the system is busy.
      POINT p = {static_cast<short>(LOWORD(m.lparam)), static_cast<short>(HIWORD(m.lparam))};
      RECT r;
      GetClientRect(handle(), &r);
      hot_ = PtInRect(&r, p);
      invalidate();
      if (hot_) click();
      return;
    }
    case WM_CAPTURECHANGED:
      if (pressed_) {
        pressed_ = false;
        invalidate();
      }
      break;
  }
  Control::handle_message(m);
}

}  // namespace ui
