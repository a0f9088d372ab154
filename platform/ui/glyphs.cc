#include "platform/ui/glyphs.h"

#include <algorithm>

namespace ui {
namespace {

// Draws in the colours given, or in greys of the same lightness when disabled.
class Painter {
 public:
  Painter(HDC dc, const RECT& area, bool enabled) : dc_(dc), enabled_(enabled) {
    int w = area.right - area.left, h = area.bottom - area.top;
    size_ = std::min(w, h);
    x0_ = area.left + (w - size_) / 2;
    y0_ = area.top + (h - size_) / 2;
  }
  // Coordinates are in a 32-by-32 grid scaled to the area.
  int x(int v) const { return x0_ + v * size_ / 32; }
  int y(int v) const { return y0_ + v * size_ / 32; }
  COLORREF c(COLORREF color) const {
    if (enabled_) return color;
    int l = (GetRValue(color) * 3 + GetGValue(color) * 6 + GetBValue(color)) / 10;
    l = 128 + l / 2;
    return RGB(l, l, l);
  }
  void pen(COLORREF color, int width) {
    reset_pen();
    pen_ = CreatePen(PS_SOLID, std::max(1, width * size_ / 32), c(color));
    old_pen_ = SelectObject(dc_, pen_);
  }
  void brush(COLORREF color) {
    reset_brush();
    brush_ = CreateSolidBrush(c(color));
    old_brush_ = SelectObject(dc_, brush_);
  }
  void no_brush() {
    reset_brush();
    old_brush_ = SelectObject(dc_, GetStockObject(NULL_BRUSH));
  }
  void rect(int l, int t, int r, int b) { Rectangle(dc_, x(l), y(t), x(r), y(b)); }
  void ellipse(int l, int t, int r, int b) { Ellipse(dc_, x(l), y(t), x(r), y(b)); }
  void line(int x1, int y1, int x2, int y2) {
    MoveToEx(dc_, x(x1), y(y1), nullptr);
    LineTo(dc_, x(x2), y(y2));
  }
  void arc(int l, int t, int r, int b, int sx, int sy, int ex, int ey) {
    Arc(dc_, x(l), y(t), x(r), y(b), x(sx), y(sy), x(ex), y(ey));
  }
  void polygon(std::initializer_list<POINT> pts) {
    POINT p[16];
    int n = 0;
    for (POINT q : pts) p[n++] = {x(q.x), y(q.y)};
    Polygon(dc_, p, n);
  }
  ~Painter() {
    reset_pen();
    reset_brush();
  }

 private:
  void reset_pen() {
    if (pen_) {
      SelectObject(dc_, old_pen_);
      DeleteObject(pen_);
      pen_ = nullptr;
    }
  }
  void reset_brush() {
    if (old_brush_) SelectObject(dc_, old_brush_);
    if (brush_) DeleteObject(brush_);
    brush_ = nullptr;
    old_brush_ = nullptr;
  }
  HDC dc_;
  bool enabled_;
  int size_, x0_, y0_;
  HPEN pen_ = nullptr;
  HGDIOBJ old_pen_ = nullptr;
  HBRUSH brush_ = nullptr;
  HGDIOBJ old_brush_ = nullptr;
};

const COLORREF kBlue = RGB(0, 0, 200);
const COLORREF kSkin = RGB(255, 214, 170);
const COLORREF kDark = RGB(40, 40, 40);

void euro(Painter& p) {
  p.pen(kBlue, 4);
  p.no_brush();
  // The open C of the sign, then its two bars.
  p.arc(7, 5, 29, 27, 27, 8, 27, 24);
  p.line(4, 13, 20, 13);
  p.line(4, 19, 20, 19);
}

void waste_bin(Painter& p) {
  p.pen(kDark, 1);
  p.brush(RGB(150, 150, 150));
  p.polygon({{8, 10}, {24, 10}, {22, 29}, {10, 29}});
  p.pen(RGB(70, 70, 70), 2);
  p.line(13, 13, 13, 26);
  p.line(16, 13, 16, 26);
  p.line(19, 13, 19, 26);
  p.pen(kDark, 1);
  p.brush(RGB(110, 110, 110));
  p.rect(6, 6, 26, 10);
  p.rect(13, 3, 19, 6);
}

void calculator(Painter& p) {
  p.pen(kDark, 1);
  p.brush(RGB(70, 70, 90));
  p.rect(7, 3, 25, 29);
  p.brush(RGB(170, 220, 170));
  p.rect(9, 5, 23, 11);
  p.brush(RGB(230, 230, 230));
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) p.rect(9 + col * 5, 13 + row * 4, 13 + col * 5, 16 + row * 4);
}

void face(Painter& p, bool woman) {
  if (woman) {
    // Long hair behind the face.
    p.pen(RGB(150, 90, 20), 1);
    p.brush(RGB(200, 140, 40));
    p.ellipse(4, 3, 28, 30);
  }
  p.pen(kDark, 1);
  p.brush(kSkin);
  p.ellipse(8, 6, 24, 26);
  // Hair on top: short and dark for the man, a fringe for the woman.
  p.pen(woman ? RGB(200, 140, 40) : RGB(80, 50, 20), 3);
  p.arc(8, 5, 24, 21, 23, 10, 9, 10);
  p.pen(kDark, 2);
  p.line(12, 14, 13, 14);
  p.line(19, 14, 20, 14);
  p.pen(woman ? RGB(220, 0, 0) : kDark, woman ? 2 : 1);
  p.no_brush();
  p.arc(12, 15, 20, 23, 12, 20, 20, 20);
}

}  // namespace

void draw_glyph(HDC dc, Glyph glyph, const RECT& area, bool enabled) {
  Painter p(dc, area, enabled);
  switch (glyph) {
    case Glyph::none:
      break;
    case Glyph::euro:
      euro(p);
      break;
    case Glyph::waste_bin:
      waste_bin(p);
      break;
    case Glyph::calculator:
      calculator(p);
      break;
    case Glyph::man_face:
      face(p, false);
      break;
    case Glyph::woman_face:
      face(p, true);
      break;
  }
}

}  // namespace ui
