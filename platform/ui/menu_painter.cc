#include "platform/ui/menu_painter.h"

#include <algorithm>

#include "platform/ui/menu.h"

namespace ui {
namespace {

void fill(HDC dc, const RECT& r, Color c) {
  HBRUSH b = CreateSolidBrush(to_rgb(c));
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void frame(HDC dc, const RECT& r, Color c) {
  HBRUSH b = CreateSolidBrush(to_rgb(c));
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

std::string shortcut_part(const MenuItem& item) { return shortcut_text(item.shortcut()); }

}  // namespace

MenuPainter::MenuPainter(base::Component* owner, MainMenu* menu) : base::Component(owner), menu_(menu) {
  font.height = points_to_pixels(8);
  if (menu_) menu_->set_painter(this);
}

MenuPainter::~MenuPainter() {
  if (menu_ && menu_->painter() == this) menu_->set_painter(nullptr);
}

void MenuPainter::changed() {
  if (menu_) menu_->rebuild();
}

void MenuPainter::set_active(bool on) {
  active = on;
  changed();
}
void MenuPainter::set_icon_back_color(Color c) {
  colors.icon_back = c;
  changed();
}
void MenuPainter::set_selection_color(Color c) {
  colors.selection = c;
  changed();
}
void MenuPainter::set_checked_color(Color c) {
  colors.checked = c;
  changed();
}
void MenuPainter::set_menu_color(Color c) {
  colors.menu_back = c;
  changed();
}
void MenuPainter::set_colors(const MenuColors& c) {
  colors = c;
  changed();
}

void MenuPainter::measure(HWND window, const MenuItem& item, MEASUREITEMSTRUCT& mis) const {
  HDC dc = GetDC(window);
  HFONT f = make_font(font);
  HGDIOBJ old = SelectObject(dc, f);
  SIZE caption = {}, shortcut = {};
  std::string text = item.caption();
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &caption);
  std::string sc = shortcut_part(item);
  if (!sc.empty()) GetTextExtentPoint32A(dc, sc.c_str(), static_cast<int>(sc.size()), &shortcut);
  SelectObject(dc, old);
  DeleteObject(f);
  ReleaseDC(window, dc);
  if (!item.parent()) {
    mis.itemWidth = caption.cx + 8;
    mis.itemHeight = caption.cy + 4;
  } else if (item.separator()) {
    mis.itemWidth = icon_width;
    mis.itemHeight = 5;
  } else {
    mis.itemWidth = icon_width + 8 + caption.cx + (sc.empty() ? 0 : 24 + shortcut.cx) + 12;
    mis.itemHeight = std::max<LONG>(caption.cy + 6, 20);
  }
}

void MenuPainter::draw(const MenuItem& item, DRAWITEMSTRUCT& dis) const {
  if (!item.parent())
    draw_bar_item(item, dis);
  else
    draw_popup_item(item, dis);
}

void MenuPainter::draw_bar_item(const MenuItem& item, DRAWITEMSTRUCT& dis) const {
  HDC dc = dis.hDC;
  RECT r = dis.rcItem;
  bool selected = (dis.itemState & (ODS_SELECTED | ODS_HOTLIGHT)) && draw_selection;
  bool disabled = dis.itemState & (ODS_GRAYED | ODS_DISABLED);
  fill(dc, r, pick(colors.bar, kButtonFace));
  if (selected && !disabled) {
    fill(dc, r, pick(colors.selection, kHighlight));
    frame(dc, r, colors.selection_border);
  }
  HFONT f = make_font(font);
  HGDIOBJ old = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, to_rgb(disabled ? colors.disabled_text : selected ? colors.selected_text : colors.text));
  std::string text = item.caption();
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  DeleteObject(f);
}

void MenuPainter::draw_popup_item(const MenuItem& item, DRAWITEMSTRUCT& dis) const {
  HDC dc = dis.hDC;
  RECT r = dis.rcItem;
  bool selected = (dis.itemState & ODS_SELECTED) && draw_selection && !item.separator();
  bool disabled = dis.itemState & (ODS_GRAYED | ODS_DISABLED);
  fill(dc, r, pick(colors.menu_back, kWindow));
  RECT icon = {r.left, r.top, r.left + icon_width, r.bottom};
  fill(dc, icon, pick(colors.icon_back, kButtonFace));
  if (item.separator()) {
    RECT line = {r.left + icon_width + 4, (r.top + r.bottom) / 2, r.right, (r.top + r.bottom) / 2 + 1};
    fill(dc, line, colors.separator);
    return;
  }
  if (selected) {
    fill(dc, r, pick(colors.selection, kHighlight));
    frame(dc, r, colors.selection_border);
  }
  if (item.checked()) {
    RECT box = {icon.left + 3, icon.top + 2, icon.right - 3, icon.bottom - 2};
    fill(dc, box, colors.checked);
    // A check mark: two strokes.
    HPEN pen = CreatePen(PS_SOLID, 2, to_rgb(colors.text));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    MoveToEx(dc, cx - 5, cy, nullptr);
    LineTo(dc, cx - 2, cy + 3);
    LineTo(dc, cx + 5, cy - 4);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
  }
  HFONT f = make_font(font);
  HGDIOBJ old = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, to_rgb(disabled ? colors.disabled_text : selected ? colors.selected_text : colors.text));
  RECT text_rect = {r.left + icon_width + 8, r.top, r.right - 10, r.bottom};
  std::string text = item.caption();
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &text_rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  std::string sc = shortcut_part(item);
  if (!sc.empty())
    DrawTextA(dc, sc.c_str(), static_cast<int>(sc.size()), &text_rect, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  DeleteObject(f);
}

}  // namespace ui
