#include "platform/ui/label.h"

namespace ui {

Label::Label(Control* parent, const std::string& caption) : Control(parent), caption_(caption) {
  if (parent) Control::set_color(parent->color());
  create_window("VzLabel", WS_VISIBLE, 0, 0, 0, 65, 13);
}

void Label::set_caption(const std::string& caption) {
  caption_ = caption;
  invalidate();
}
void Label::set_alignment(TextAlign alignment) {
  alignment_ = alignment;
  invalidate();
}
void Label::set_transparent(bool transparent) {
  transparent_ = transparent;
  invalidate();
}

void Label::handle_message(Message& m) {
  switch (m.msg) {
    case WM_ERASEBKGND:
      if (transparent_) {
        m.result = 1;
        return;
      }
      break;
    case WM_NCHITTEST:
      m.result = HTTRANSPARENT;
      return;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(handle(), &ps);
      RECT r;
      GetClientRect(handle(), &r);
      HGDIOBJ old = SelectObject(dc, font_handle());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, to_rgb(font().color));
      UINT align = alignment_ == TextAlign::left ? DT_LEFT : alignment_ == TextAlign::right ? DT_RIGHT : DT_CENTER;
      DrawTextA(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r, align | DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(dc, old);
      EndPaint(handle(), &ps);
      return;
    }
  }
  Control::handle_message(m);
}

}  // namespace ui
