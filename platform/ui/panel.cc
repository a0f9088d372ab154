#include "platform/ui/panel.h"

namespace ui {

void draw_bevel(HDC dc, RECT& r, Bevel bevel, int width) {
  if (bevel == Bevel::none) return;
  COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
  COLORREF top_left = bevel == Bevel::raised ? light : dark;
  COLORREF bottom_right = bevel == Bevel::raised ? dark : light;
  for (int i = 0; i < width; ++i) {
    HBRUSH tl = CreateSolidBrush(top_left), br = CreateSolidBrush(bottom_right);
    RECT top = {r.left, r.top, r.right, r.top + 1}, left = {r.left, r.top, r.left + 1, r.bottom};
    RECT bottom = {r.left, r.bottom - 1, r.right, r.bottom}, right = {r.right - 1, r.top, r.right, r.bottom};
    FillRect(dc, &top, tl);
    FillRect(dc, &left, tl);
    FillRect(dc, &bottom, br);
    FillRect(dc, &right, br);
    DeleteObject(tl);
    DeleteObject(br);
    InflateRect(&r, -1, -1);
  }
}

Panel::Panel(Control* parent) : Control(parent) {
  if (parent) Control::set_color(parent->color());
  create_window("VzPanel", WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, 0, 0, 185, 41);
}

void Panel::set_caption(const std::string& caption) {
  caption_ = caption;
  invalidate();
}
void Panel::set_alignment(TextAlign alignment) {
  alignment_ = alignment;
  invalidate();
}
void Panel::set_bevel_inner(Bevel bevel) {
  inner_ = bevel;
  invalidate();
}
void Panel::set_bevel_outer(Bevel bevel) {
  outer_ = bevel;
  invalidate();
}
void Panel::set_bevel_width(int width) {
  bevel_width_ = width;
  invalidate();
}
void Panel::set_border_width(int width) {
  border_width_ = width;
  invalidate();
}

void Panel::paint(HDC dc) {
  RECT r;
  GetClientRect(handle(), &r);
  HBRUSH b = CreateSolidBrush(to_rgb(color()));
  FillRect(dc, &r, b);
  DeleteObject(b);
  draw_bevel(dc, r, outer_, bevel_width_);
  InflateRect(&r, -border_width_, -border_width_);
  draw_bevel(dc, r, inner_, bevel_width_);
  if (caption_.empty()) return;
  HGDIOBJ old = SelectObject(dc, font_handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, to_rgb(font().color));
  UINT align = alignment_ == TextAlign::left ? DT_LEFT : alignment_ == TextAlign::right ? DT_RIGHT : DT_CENTER;
  DrawTextA(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r,
            align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
}

void Panel::handle_message(Message& m) {
  if (m.msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle(), &ps);
    paint(dc);
    EndPaint(handle(), &ps);
    return;
  }
  if (m.msg == WM_SIZE) invalidate();
  Control::handle_message(m);
}

}  // namespace ui
