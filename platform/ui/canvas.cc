#include "platform/ui/canvas.h"

namespace ui {

Canvas::Canvas(HDC dc) : dc_(dc) {}

Canvas::~Canvas() { restore(); }

void Canvas::restore() {
  if (original_font_) SelectObject(dc_, original_font_);
  if (hfont_) DeleteObject(hfont_);
  original_font_ = nullptr;
  hfont_ = nullptr;
  font_dirty_ = true;
}

void Canvas::set_font(const Font& font) {
  font_ = font;
  font_dirty_ = true;
}

void Canvas::set_font_size(int points) {
  font_.height = points_to_pixels(points);
  font_dirty_ = true;
}

void Canvas::set_font_color(Color color) { font_.color = color; }

void Canvas::set_font_face(const std::string& face) {
  font_.face = face;
  font_dirty_ = true;
}

void Canvas::set_font_bold(bool bold) {
  font_.bold = bold;
  font_dirty_ = true;
}

void Canvas::set_brush_color(Color color) {
  brush_ = color;
  brush_clear_ = false;
}

void Canvas::realize() {
  if (font_dirty_) {
    HFONT made = make_font(font_);
    HGDIOBJ previous = SelectObject(dc_, made);
    if (!original_font_) original_font_ = static_cast<HFONT>(previous);
    if (hfont_) DeleteObject(hfont_);
    hfont_ = made;
    font_dirty_ = false;
  }
  SetTextColor(dc_, to_rgb(font_.color));
  SetBkColor(dc_, to_rgb(brush_));
  SetBkMode(dc_, brush_clear_ ? TRANSPARENT : OPAQUE);
}

int Canvas::text_width(const std::string& text) {
  realize();
  SIZE size = {};
  GetTextExtentPoint32A(dc_, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

int Canvas::text_height(const std::string& text) {
  realize();
  SIZE size = {};
  GetTextExtentPoint32A(dc_, text.empty() ? "W" : text.c_str(),
                        text.empty() ? 1 : static_cast<int>(text.size()), &size);
  return size.cy;
}

void Canvas::text_out(int x, int y, const std::string& text) {
  realize();
  TextOutA(dc_, x, y, text.c_str(), static_cast<int>(text.size()));
}

void Canvas::text_rect(const RECT& rect, int x, int y, const std::string& text) {
  realize();
  UINT options = ETO_CLIPPED | (brush_clear_ ? 0 : ETO_OPAQUE);
  ExtTextOutA(dc_, x, y, options, &rect, text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

void Canvas::fill_rect(const RECT& rect) {
  if (brush_clear_) return;
  HBRUSH brush = CreateSolidBrush(to_rgb(brush_));
  FillRect(dc_, &rect, brush);
  DeleteObject(brush);
}

ClientCanvas::ClientCanvas(HWND window) : Canvas(GetDC(window)), window_(window) {}

ClientCanvas::ClientCanvas(HWND window, const Font& font, Color brush) : ClientCanvas(window) {
  set_font(font);
  set_brush_color(brush);
}

ClientCanvas::~ClientCanvas() {
  restore();
  ReleaseDC(window_, handle());
}

}  // namespace ui
