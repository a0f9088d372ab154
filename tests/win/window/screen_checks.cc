#include "tests/win/window/screen_checks.h"

#include <fstream>
#include <iterator>

namespace windowtest {

std::optional<Picture> Picture::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return std::nullopt;
  BITMAPFILEHEADER bf;
  BITMAPINFOHEADER bi;
  memcpy(&bf, file.data(), sizeof bf);
  memcpy(&bi, file.data() + sizeof bf, sizeof bi);
  if (bf.bfType != 0x4D42 || bi.biBitCount != 24 || bi.biWidth <= 0 || bi.biHeight <= 0) return std::nullopt;
  Picture p;
  p.width_ = bi.biWidth;
  p.height_ = bi.biHeight;
  p.stride_ = (p.width_ * 3 + 3) & ~3;
  size_t size = static_cast<size_t>(p.stride_) * p.height_;
  if (bf.bfOffBits + size > file.size()) return std::nullopt;
  p.bits_.assign(file.begin() + bf.bfOffBits, file.begin() + bf.bfOffBits + size);
  return p;
}

COLORREF Picture::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  const unsigned char* px = bits_.data() + static_cast<size_t>(height_ - 1 - y) * stride_ + x * 3;
  return RGB(px[2], px[1], px[0]);
}

std::vector<COLORREF> Picture::Area(const RECT& rect) const {
  std::vector<COLORREF> out;
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) out.push_back(At(x, y));
  return out;
}

bool Picture::Holds(const RECT& rect, COLORREF colour) const {
  for (COLORREF c : Area(rect))
    if (c == colour) return true;
  return false;
}

std::vector<COLORREF> DrawnArea(const ui::Font& font, ui::Color ground, int width, int height,
                                const std::function<void(ui::Canvas&, const RECT&)>& draw) {
  std::vector<COLORREF> out;
  if (width <= 0 || height <= 0) return out;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT rect = {0, 0, width, height};
  {
    ui::Canvas canvas(mem);
    canvas.set_font(font);
    canvas.set_brush_color(ground);
    canvas.fill_rect(rect);
    draw(canvas, rect);
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(GetPixel(mem, x, y));
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return out;
}

std::vector<COLORREF> AreaShowing(const ui::Font& font, ui::Color ground, int width, int height,
                                  const std::string& text) {
  return DrawnArea(font, ground, width, height, [&](ui::Canvas& canvas, const RECT& rect) {
    canvas.set_font_color(ui::kBlack);
    if (!text.empty()) canvas.text_out(rect.left, rect.top, text);
  });
}

std::vector<COLORREF> PanelShowing(const ui::Font& font, int width, int height, const std::string& text) {
  return AreaShowing(font, ui::kButtonFace, width, height, text);
}

RECT MapRect(HWND from, HWND to, RECT rect) {
  MapWindowPoints(from, to, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace windowtest
