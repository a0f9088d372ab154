#include "platform/ui/rich_text.h"

#include <richedit.h>

#include "platform/os/work_timing.h"

namespace ui {
namespace {

bool rich_edit_available() {
  os::TimedPart part("rich-edit-library");
  static bool loaded = LoadLibraryA("riched20.dll") != nullptr;
  WNDCLASSA wc;
  return loaded && GetClassInfoA(nullptr, "RICHEDIT20A", &wc);
}

}  // namespace

RichText::RichText(Control* parent) : Control(parent) {
  Control::set_color(kWindow);
  rich_ = rich_edit_available();
  DWORD style = WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
  create_system_window(rich_ ? "RICHEDIT20A" : "EDIT", style, WS_EX_CLIENTEDGE, 0, 0, 185, 89);
  apply_text_format();
}

RichText::~RichText() {
  if (brush_) DeleteObject(brush_);
}

void RichText::set_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  set_text(text);
  apply_text_format();
}

std::vector<std::string> RichText::lines() const {
  std::vector<std::string> out;
  std::string t = text(), line;
  for (char c : t) {
    if (c == '\r') continue;
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty() || !t.empty()) out.push_back(line);
  return out;
}

void RichText::set_read_only(bool read_only) { SendMessageA(handle(), EM_SETREADONLY, read_only, 0); }

void RichText::set_color(Color color) {
  Control::set_color(color);
  if (brush_) DeleteObject(brush_);
  brush_ = nullptr;
  if (rich_) SendMessageA(handle(), EM_SETBKGNDCOLOR, 0, to_rgb(color));
  invalidate();
}

void RichText::set_font(const Font& font) {
  Control::set_font(font);
  apply_text_format();
}

void RichText::apply_text_format() {
  if (!rich_ || !handle()) return;
  CHARFORMAT2A cf = {};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_COLOR | CFM_BOLD | CFM_FACE | CFM_SIZE;
  cf.crTextColor = to_rgb(font().color);
  cf.dwEffects = font().bold ? CFE_BOLD : 0;
  // Twips: a pixel is 15 twips at 96 dots per inch.
  cf.yHeight = font().height * 15;
  lstrcpynA(cf.szFaceName, font().face.c_str(), LF_FACESIZE);
  SendMessageA(handle(), EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
  SendMessageA(handle(), EM_SETBKGNDCOLOR, 0, to_rgb(color()));
}

void RichText::set_border_width(int width) {
  border_width_ = width;
  apply_margins();
}

void RichText::apply_margins() {
  RECT r;
  GetClientRect(handle(), &r);
  InflateRect(&r, -border_width_, -border_width_);
  SendMessageA(handle(), EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
}

void RichText::set_bevel(Bevel bevel) {
  LONG ex = GetWindowLongA(handle(), GWL_EXSTYLE) & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE);
  if (bevel == Bevel::lowered) ex |= WS_EX_CLIENTEDGE;
  if (bevel == Bevel::raised) ex |= WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME;
  SetWindowLongA(handle(), GWL_EXSTYLE, ex);
  SetWindowPos(handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  apply_margins();
}

bool RichText::reflect(Message& m) {
  if (rich_) return false;
  if (m.msg == WM_CTLCOLOREDIT || m.msg == WM_CTLCOLORSTATIC) {
    HDC dc = reinterpret_cast<HDC>(m.wparam);
    SetTextColor(dc, to_rgb(font().color));
    SetBkColor(dc, to_rgb(color()));
    if (!brush_) brush_ = CreateSolidBrush(to_rgb(color()));
    m.result = reinterpret_cast<LRESULT>(brush_);
    return true;
  }
  return false;
}

void RichText::handle_message(Message& m) {
  Control::handle_message(m);
  if (m.msg == WM_SIZE) apply_margins();
}

}  // namespace ui
