#include "platform/ui/edit.h"

namespace ui {

Edit::Edit(Control* parent, bool border) : Control(parent) {
  Control::set_color(kWindow);
  create_system_window("EDIT", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, border ? WS_EX_CLIENTEDGE : 0, 0, 0,
                       100, 21);
}

Edit::~Edit() {
  if (brush_) DeleteObject(brush_);
}

void Edit::set_color(Color color) {
  Control::set_color(color);
  if (brush_) DeleteObject(brush_);
  brush_ = nullptr;
  invalidate();
}

void Edit::set_read_only(bool read_only) { SendMessageA(handle(), EM_SETREADONLY, read_only, 0); }
bool Edit::read_only() const { return GetWindowLongA(handle(), GWL_STYLE) & ES_READONLY; }
void Edit::select_all() { SendMessageA(handle(), EM_SETSEL, 0, -1); }
void Edit::set_max_length(int length) { SendMessageA(handle(), EM_LIMITTEXT, length, 0); }
bool Edit::modified() const { return SendMessageA(handle(), EM_GETMODIFY, 0, 0) != 0; }
void Edit::set_modified(bool modified) { SendMessageA(handle(), EM_SETMODIFY, modified, 0); }

bool Edit::reflect(Message& m) {
  switch (m.msg) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(m.wparam);
      SetTextColor(dc, to_rgb(font().color));
      SetBkColor(dc, to_rgb(color()));
      if (!brush_) brush_ = CreateSolidBrush(to_rgb(color()));
      m.result = reinterpret_cast<LRESULT>(brush_);
      return true;
    }
    case WM_COMMAND:
      if (HIWORD(m.wparam) == EN_CHANGE && on_change) on_change(*this);
      return true;
  }
  return false;
}

void Edit::handle_message(Message& m) {
  switch (m.msg) {
    case WM_KEYDOWN:
      if (on_key_down) {
        WORD key = static_cast<WORD>(m.wparam);
        on_key_down(*this, key, current_shift());
        if (key == 0) return;
        m.wparam = key;
      }
      break;
    case WM_CHAR:
      if (on_key_press) {
        char ch = static_cast<char>(m.wparam);
        on_key_press(*this, ch);
        if (ch == 0) return;
        m.wparam = static_cast<unsigned char>(ch);
      }
      break;
  }
  Control::handle_message(m);
}

}  // namespace ui
