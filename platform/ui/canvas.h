#pragma once
// A drawing surface over a device context: a font, a brush colour, and the
// few operations the controls and their owner-draw events use. The canvas
// selects its own font into the context as needed and puts the context's
// original font back when it is destroyed; it never releases the context
// itself (ClientCanvas does that for a window's context).
#include <string>

#include "platform/ui/font.h"

namespace ui {

class Canvas {
 public:
  explicit Canvas(HDC dc);
  virtual ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC handle() const { return dc_; }

  const Font& font() const { return font_; }
  void set_font(const Font& font);
  void set_font_size(int points);
  void set_font_color(Color color);
  void set_font_face(const std::string& face);
  void set_font_bold(bool bold);

  // Text is drawn on an opaque background of the brush colour, unless the
  // brush is clear.
  Color brush_color() const { return brush_; }
  void set_brush_color(Color color);
  void set_brush_clear(bool clear) { brush_clear_ = clear; }

  int text_width(const std::string& text);
  int text_height(const std::string& text);
  void text_out(int x, int y, const std::string& text);
  // Draws the text at (x, y), clipped to rect, after filling rect with the brush.
  void text_rect(const RECT& rect, int x, int y, const std::string& text);
  void fill_rect(const RECT& rect);

 protected:
  // Puts the context's original font back and frees the canvas's own; safe to
  // call more than once.
  void restore();

 private:
  void realize();

  HDC dc_;
  Font font_;
  Color brush_ = kWindow;
  bool brush_clear_ = false;
  HFONT hfont_ = nullptr;
  HFONT original_font_ = nullptr;
  bool font_dirty_ = true;
};

// The canvas of a window's client area (GetDC / ReleaseDC).
class ClientCanvas : public Canvas {
 public:
  explicit ClientCanvas(HWND window);
  ClientCanvas(HWND window, const Font& font, Color brush);
  ~ClientCanvas() override;

 private:
  HWND window_;
};

}  // namespace ui
