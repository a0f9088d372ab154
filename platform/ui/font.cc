#include "platform/ui/font.h"

namespace ui {

int points_to_pixels(int points) {
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return MulDiv(points, dpi, 72);
}

HFONT make_font(const Font& font) {
  LOGFONTA lf = {};
  lf.lfHeight = -font.height;
  lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = font.italic ? TRUE : FALSE;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  lstrcpynA(lf.lfFaceName, font.face.c_str(), LF_FACESIZE);
  return CreateFontIndirectA(&lf);
}

}  // namespace ui
