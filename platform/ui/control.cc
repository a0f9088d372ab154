#include "platform/ui/control.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/errors.h"
#include "platform/os/work_timing.h"

#include "platform/ui/application.h"
#include "platform/ui/form.h"

namespace ui {
namespace {

// The control behind each of the layer's windows. Kept in the process rather
// than as a window property: every message the layer dispatches looks its
// control up, and under Wine each property lookup is a round trip to the
// window server.
std::unordered_map<HWND, Control*>& controls_by_handle() {
  static std::unordered_map<HWND, Control*> controls;
  return controls;
}

HINSTANCE this_module() {
  static HINSTANCE module = [] {
    HMODULE m = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&this_module), &m);
    return m;
  }();
  return module;
}

std::vector<std::string>& registered_classes() {
  static std::vector<std::string> names;
  return names;
}

base::Component* owner_for(Control* parent, base::Component* owner) {
  if (owner) return owner;
  if (!parent) return nullptr;
  Form* f = parent->form();
  return f ? static_cast<base::Component*>(f) : parent;
}

}  // namespace

Control::Control(Control* parent, base::Component* owner)
    : base::Component(owner_for(parent, owner)), parent_(parent) {
  if (parent_) {
    parent_->children_.push_back(this);
    font_ = parent_->font_;
  }
}

Control::~Control() {
  // Children first, last created first, while this window still exists.
  while (!children_.empty()) delete children_.back();
  while (!components().empty()) delete components().back();
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  if (hwnd_) {
    HWND hwnd = hwnd_;
    detach();
    os::TimedSystemCall timed(os::SystemCall::window);
    DestroyWindow(hwnd);
  }
  if (hfont_) DeleteObject(hfont_);
}

Control* Control::from_handle(HWND hwnd) {
  if (!hwnd) return nullptr;
  const auto& controls = controls_by_handle();
  auto found = controls.find(hwnd);
  return found == controls.end() ? nullptr : found->second;
}

Form* Control::form() {
  Control* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<Form*>(c);
}

void Control::register_class(const char* class_name, UINT style, HCURSOR cursor) {
  WNDCLASSA existing;
  if (GetClassInfoA(this_module(), class_name, &existing)) return;
  WNDCLASSA wc = {};
  wc.style = style;
  wc.lpfnWndProc = &Control::class_proc;
  wc.hInstance = this_module();
  wc.hCursor = cursor ? cursor : LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = class_name;
  if (RegisterClassA(&wc)) registered_classes().push_back(class_name);
}

void Control::unregister_classes() {
  for (const std::string& name : registered_classes()) UnregisterClassA(name.c_str(), this_module());
  registered_classes().clear();
}

HWND Control::parent_handle() const { return parent_ ? parent_->hwnd_ : nullptr; }

void Control::create_window(const char* class_name, DWORD style, DWORD ex_style, int left, int top,
                            int width, int height, const char* text) {
  register_class(class_name);
  if (parent_) style |= WS_CHILD;
  os::TimedSystemCall timed(os::SystemCall::window);
  CreateWindowExA(ex_style, class_name, text, style, left, top, width, height, parent_handle(), nullptr,
                  this_module(), this);
  if (hwnd_) set_font(font_);
}

void Control::create_system_window(const char* class_name, DWORD style, DWORD ex_style, int left, int top,
                                   int width, int height, const char* text) {
  if (parent_) style |= WS_CHILD;
  os::TimedSystemCall timed(os::SystemCall::window);
  HWND hwnd = CreateWindowExA(ex_style, class_name, text, style, left, top, width, height, parent_handle(),
                              nullptr, this_module(), nullptr);
  if (!hwnd) return;
  attach(hwnd);
  system_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Control::subclass_proc)));
  set_font(font_);
}

void Control::attach(HWND hwnd) {
  hwnd_ = hwnd;
  controls_by_handle()[hwnd] = this;
}

void Control::detach() {
  if (!hwnd_) return;
  if (system_proc_) SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(system_proc_));
  forget_handle(hwnd_, this);
  hwnd_ = nullptr;
}

void Control::forget_handle(HWND hwnd, Control* control) {
  auto& controls = controls_by_handle();
  auto found = controls.find(hwnd);
  if (found != controls.end() && found->second == control) controls.erase(found);
}

LRESULT CALLBACK Control::class_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    if (auto* c = static_cast<Control*>(cs->lpCreateParams)) c->attach(hwnd);
  }
  Control* c = from_handle(hwnd);
  if (!c) return DefWindowProcA(hwnd, msg, wp, lp);
  LRESULT result = c->dispatch(msg, wp, lp);
  // A window the system destroyed (with its parent, say) is no longer the
  // control's, as its property went with it.
  if (msg == WM_NCDESTROY) forget_handle(hwnd, c);
  return result;
}

LRESULT CALLBACK Control::subclass_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Control* c = from_handle(hwnd);
  if (!c) return DefWindowProcA(hwnd, msg, wp, lp);
  LRESULT result = c->dispatch(msg, wp, lp);
  if (msg == WM_NCDESTROY) forget_handle(hwnd, c);
  return result;
}

LRESULT Control::dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  Message m{msg, wp, lp, 0};
  HWND hwnd = hwnd_;
  try {
    handle_message(m);
  } catch (const std::exception& e) {
    // A paint that failed must not be asked for again and again.
    if (msg == WM_PAINT && IsWindow(hwnd)) ValidateRect(hwnd, nullptr);
    handle_exception(this, e);
  } catch (...) {
    if (msg == WM_PAINT && IsWindow(hwnd)) ValidateRect(hwnd, nullptr);
    handle_exception(this, base::Exception("Unknown error"));
  }
  return m.result;
}

void Control::default_handling(Message& m) {
  if (!hwnd_) {
    m.result = 0;
    return;
  }
  if (system_proc_)
    m.result = CallWindowProcA(system_proc_, hwnd_, m.msg, m.wparam, m.lparam);
  else
    m.result = DefWindowProcA(hwnd_, m.msg, m.wparam, m.lparam);
}

bool Control::reflect_to_child(Message& m) {
  HWND child = nullptr;
  switch (m.msg) {
    case WM_COMMAND:
      child = reinterpret_cast<HWND>(m.lparam);
      break;
    case WM_NOTIFY:
      child = reinterpret_cast<NMHDR*>(m.lparam)->hwndFrom;
      break;
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.lparam);
      if (dis->CtlType != ODT_MENU) child = dis->hwndItem;
      break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
      child = reinterpret_cast<HWND>(m.lparam);
      break;
    default:
      return false;
  }
  Control* c = from_handle(child);
  return c && c != this && c->reflect(m);
}

void Control::handle_message(Message& m) {
  if (reflect_to_child(m)) return;
  switch (m.msg) {
    case WM_ERASEBKGND:
      if (!system_proc_) {
        erase_background(reinterpret_cast<HDC>(m.wparam));
        m.result = 1;
        return;
      }
      break;
    case WM_SETFOCUS:
      default_handling(m);
      if (on_enter) on_enter(*this);
      return;
    case WM_KILLFOCUS:
      default_handling(m);
      if (on_exit) on_exit(*this);
      return;
    case WM_SIZE:
      default_handling(m);
      realign();
      return;
  }
  default_handling(m);
}

void Control::erase_background(HDC dc) {
  RECT r;
  GetClientRect(hwnd_, &r);
  HBRUSH brush = CreateSolidBrush(to_rgb(color_));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

RECT Control::bounds() const {
  RECT r = {};
  if (!hwnd_) return r;
  GetWindowRect(hwnd_, &r);
  HWND parent = GetParent(hwnd_);
  if (parent && (GetWindowLongA(hwnd_, GWL_STYLE) & WS_CHILD))
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int Control::left() const { return bounds().left; }
int Control::top() const { return bounds().top; }
int Control::width() const {
  RECT r = bounds();
  return r.right - r.left;
}
int Control::height() const {
  RECT r = bounds();
  return r.bottom - r.top;
}

void Control::set_bounds(int left, int top, int width, int height) {
  if (!hwnd_) return;
  os::TimedSystemCall timed(os::SystemCall::window);
  SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}
void Control::set_left(int v) { set_bounds(v, top(), width(), height()); }
void Control::set_top(int v) { set_bounds(left(), v, width(), height()); }
void Control::set_width(int v) { set_bounds(left(), top(), v, height()); }
void Control::set_height(int v) { set_bounds(left(), top(), width(), v); }

int Control::client_width() const {
  RECT r = {};
  if (hwnd_) GetClientRect(hwnd_, &r);
  return r.right;
}
int Control::client_height() const {
  RECT r = {};
  if (hwnd_) GetClientRect(hwnd_, &r);
  return r.bottom;
}

bool Control::visible() const { return hwnd_ && (GetWindowLongA(hwnd_, GWL_STYLE) & WS_VISIBLE); }
void Control::set_visible(bool visible) {
  if (!hwnd_) return;
  os::TimedSystemCall timed(os::SystemCall::window);
  ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}
bool Control::enabled() const { return hwnd_ && IsWindowEnabled(hwnd_); }
void Control::set_enabled(bool enabled) {
  if (hwnd_) {
    EnableWindow(hwnd_, enabled);
    invalidate();
  }
}
bool Control::tab_stop() const { return hwnd_ && (GetWindowLongA(hwnd_, GWL_STYLE) & WS_TABSTOP); }
void Control::set_tab_stop(bool tab_stop) {
  if (!hwnd_) return;
  LONG style = GetWindowLongA(hwnd_, GWL_STYLE);
  SetWindowLongA(hwnd_, GWL_STYLE, tab_stop ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
}

void Control::set_align(Align align) {
  align_ = align;
  if (parent_) parent_->realign();
}

void Control::set_color(Color color) {
  color_ = color;
  invalidate();
}

void Control::set_font(const Font& font) {
  font_ = font;
  if (!hwnd_) return;
  os::TimedPart part("set-font");
  HFONT made = make_font(font_);
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
  if (hfont_) DeleteObject(hfont_);
  hfont_ = made;
}

std::string Control::text() const {
  if (!hwnd_) return {};
  int n = GetWindowTextLengthA(hwnd_);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(hwnd_, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

void Control::set_text(const std::string& text) {
  if (hwnd_) SetWindowTextA(hwnd_, text.c_str());
}

void Control::set_focus() {
  if (hwnd_) SetFocus(hwnd_);
}
bool Control::focused() const { return hwnd_ && GetFocus() == hwnd_; }

void Control::invalidate() {
  if (!hwnd_) return;
  os::TimedSystemCall timed(os::SystemCall::window);
  InvalidateRect(hwnd_, nullptr, TRUE);
}
void Control::repaint() {
  if (!hwnd_) return;
  os::TimedSystemCall timed(os::SystemCall::window);
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Control::realign() {
  if (!hwnd_) return;
  RECT r;
  GetClientRect(hwnd_, &r);
  auto place = [](Control* c, int l, int t, int w, int h) {
    c->set_bounds(l, t, std::max(0, w), std::max(0, h));
  };
  for (Align pass : {Align::top, Align::bottom, Align::left, Align::right, Align::client}) {
    for (Control* c : children_) {
      if (c->align_ != pass || !c->hwnd_) continue;
      int w = r.right - r.left, h = r.bottom - r.top;
      switch (pass) {
        case Align::top:
          place(c, r.left, r.top, w, c->height());
          r.top += c->height();
          break;
        case Align::bottom:
          place(c, r.left, r.bottom - c->height(), w, c->height());
          r.bottom -= c->height();
          break;
        case Align::left:
          place(c, r.left, r.top, c->width(), h);
          r.left += c->width();
          break;
        case Align::right:
          place(c, r.right - c->width(), r.top, c->width(), h);
          r.right -= c->width();
          break;
        case Align::client:
          place(c, r.left, r.top, w, h);
          break;
        case Align::none:
          break;
      }
    }
  }
}

}  // namespace ui
