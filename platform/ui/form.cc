#include "platform/ui/form.h"

#include "platform/base/errors.h"
#include "platform/os/work_timing.h"
#include "platform/ui/application.h"
#include "platform/ui/menu.h"

namespace ui {
namespace {

const char kFormClass[] = "VzForm";

DWORD form_style(const FormSettings& s) {
  DWORD style = WS_CAPTION | WS_CLIPCHILDREN;
  if (s.border_icons.system_menu) style |= WS_SYSMENU;
  if (s.border_icons.minimize) style |= WS_MINIMIZEBOX;
  if (s.border_icons.maximize) style |= WS_MAXIMIZEBOX;
  style |= s.sizeable ? WS_THICKFRAME : WS_BORDER;
  return style;
}

DWORD form_ex_style(const FormSettings& s) {
  bool help = s.border_icons.help && !s.border_icons.minimize && !s.border_icons.maximize;
  return WS_EX_CONTROLPARENT | (help ? WS_EX_CONTEXTHELP : 0);
}

struct DisabledWindows {
  HWND keep;
  std::vector<HWND> windows;
};

BOOL CALLBACK disable_one(HWND hwnd, LPARAM lp) {
  auto* d = reinterpret_cast<DisabledWindows*>(lp);
  if (hwnd != d->keep && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    EnableWindow(hwnd, FALSE);
    d->windows.push_back(hwnd);
  }
  return TRUE;
}

}  // namespace

Form::Form(const FormSettings& settings, base::Component* owner)
    : Control(nullptr, owner ? owner : Application::current()),
      key_preview_(settings.key_preview),
      auto_scroll_(settings.auto_scroll) {
  Control::set_color(settings.color);
  Control::font_ = settings.font;
  RECT r = {0, 0, settings.client_width, settings.client_height};
  AdjustWindowRectEx(&r, form_style(settings), FALSE, form_ex_style(settings));
  create_window(kFormClass, form_style(settings), form_ex_style(settings), settings.left, settings.top,
                r.right - r.left, r.bottom - r.top, settings.caption.c_str());
  apply_icon();
}

Form::~Form() {
  // The menu is a component of its own; the window must not destroy it too.
  if (handle()) SetMenu(handle(), nullptr);
  menu_ = nullptr;
}

void Form::notify_created() {
  guarded(this, [&] {
    if (on_create) on_create(*this);
  });
}

void Form::apply_icon() {
  Application* app = Application::current();
  HICON icon = app ? app->icon() : nullptr;
  if (!handle() || icon == applied_icon_) return;
  SendMessageA(handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  SendMessageA(handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  applied_icon_ = icon;
}

void Form::set_client_size(int width, int height) {
  RECT r = {0, 0, width, height};
  os::TimedSystemCall timed(os::SystemCall::window);
  AdjustWindowRectEx(&r, GetWindowLongA(handle(), GWL_STYLE), menu_ != nullptr,
                     GetWindowLongA(handle(), GWL_EXSTYLE));
  SetWindowPos(handle(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A menu bar that wraps makes the first guess short; correct once.
  int dw = width - client_width(), dh = height - client_height();
  if (dw || dh)
    SetWindowPos(handle(), nullptr, 0, 0, this->width() + dw, this->height() + dh,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::set_menu(MainMenu* menu) {
  int cw = client_width(), ch = client_height();
  menu_ = menu;
  os::TimedSystemCall timed(os::SystemCall::window);
  SetMenu(handle(), menu ? menu->handle() : nullptr);
  DrawMenuBar(handle());
  set_client_size(cw, ch);
}

void Form::set_auto_scroll(bool on) {
  auto_scroll_ = on;
  if (!on && handle()) ShowScrollBar(handle(), SB_BOTH, FALSE);
}

void Form::show() {
  // A failing show event is reported; the form is shown all the same.
  guarded(this, [&] {
    if (on_show) on_show(*this);
  });
  ShowWindow(handle(), SW_SHOW);
  SetForegroundWindow(handle());
  SetActiveWindow(handle());
  if (!active_control()) focus_first();
}

void Form::hide() { ShowWindow(handle(), SW_HIDE); }

bool Form::run_close(CloseAction& action) {
  return guarded(this, [&] {
    if (on_close) on_close(*this, action);
  });
}

void Form::close() {
  if (modal_) {
    set_modal_result(kModalCancel);
    return;
  }
  CloseAction action = CloseAction::hide;
  if (!run_close(action) || action == CloseAction::none) return;
  hide();
}

void Form::set_modal_result(int result) {
  modal_result_ = result;
  // Wake the loop, which may be waiting for a message.
  if (handle()) PostMessageA(handle(), WM_NULL, 0, 0);
}

int Form::show_modal() {
  if (modal_ || visible()) throw base::Exception("Cannot make a visible window modal");
  DisabledWindows disabled{handle(), {}};
  EnumThreadWindows(GetCurrentThreadId(), &disable_one, reinterpret_cast<LPARAM>(&disabled));
  modal_ = true;
  modal_result_ = 0;
  show();
  run_modal_loop();
  modal_ = false;
  for (HWND w : disabled.windows)
    if (IsWindow(w)) EnableWindow(w, TRUE);
  hide();
  return modal_result_;
}

void Form::run_modal_loop() {
  MSG msg;
  // WM_QUIT belongs to the outer loop. As a modal dialog does, the window
  // first closes the way the title bar's close button closes it (its steps
  // may refuse; it then stays until a close succeeds), and the quit is passed
  // on once this loop ends.
  bool quit = false;
  int quit_code = 0;
  for (;;) {
    if (modal_result_ != 0) {
      CloseAction action = CloseAction::hide;
      if (run_close(action) && action != CloseAction::none) break;
      modal_result_ = 0;  // refused: stay shown
    }
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
      quit = true;
      quit_code = static_cast<int>(msg.wParam);
      guarded(this, [&] { SendMessageA(handle(), WM_SYSCOMMAND, SC_CLOSE, 0); });
      continue;
    }
    if (got < 0) break;
    guarded(this, [&] {
      if (!preprocess_message(msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    });
  }
  if (quit) PostQuitMessage(quit_code);
}

bool Form::owns_message(HWND hwnd) const { return hwnd == handle() || IsChild(handle(), hwnd); }

bool Form::preprocess_message(MSG& msg) {
  if (!owns_message(msg.hwnd)) return false;
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      WORD key = static_cast<WORD>(msg.wParam);
      Shift shift = current_shift();
      if (menu_) {
        if (MenuItem* item = menu_->find_shortcut(ShortCut{key, shift})) {
          item->click();
          return true;
        }
      }
      if (key_preview_ || msg.hwnd == handle()) {
        if (on_key_down) on_key_down(*this, key, shift);
        if (key == 0) return true;
        msg.wParam = key;
      }
      if (key == VK_TAB && msg.message == WM_KEYDOWN && !(shift & (kCtrl | kAlt))) {
        LRESULT code = SendMessageA(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
        if (!(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
          select_next(!(shift & kShift));
          return true;
        }
      }
      return false;
    }
    case WM_CHAR: {
      if (!(key_preview_ || msg.hwnd == handle())) return false;
      char ch = static_cast<char>(msg.wParam);
      if (on_key_press) on_key_press(*this, ch);
      if (ch == 0) return true;
      msg.wParam = static_cast<unsigned char>(ch);
      return false;
    }
  }
  return false;
}

Control* Form::active_control() const {
  HWND focus = GetFocus();
  if (!focus || !IsChild(handle(), focus)) return nullptr;
  return from_handle(focus);
}

void Form::set_active_control(Control* control) {
  if (control) control->set_focus();
}

std::vector<Control*> Form::all_controls() const {
  std::vector<Control*> out;
  // Depth first, children in creation order.
  std::function<void(const Control*)> walk = [&](const Control* c) {
    for (Control* child : c->children()) {
      out.push_back(child);
      walk(child);
    }
  };
  walk(this);
  return out;
}

bool Form::can_take_focus(Control* c) const {
  if (!c->handle() || !c->tab_stop() || !IsWindowVisible(c->handle())) return false;
  for (HWND w = c->handle(); w && w != handle(); w = GetParent(w))
    if (!IsWindowEnabled(w)) return false;
  return true;
}

void Form::select_next(bool forward) {
  std::vector<Control*> list = all_controls();
  if (list.empty()) return;
  int n = static_cast<int>(list.size());
  int start = forward ? -1 : n;
  HWND focus = GetFocus();
  for (int i = 0; i < n; ++i)
    if (list[i]->handle() == focus) start = i;
  for (int step = 1; step <= n; ++step) {
    int i = ((start + (forward ? step : -step)) % n + n) % n;
    if (can_take_focus(list[i])) {
      list[i]->set_focus();
      return;
    }
  }
}

void Form::focus_first() {
  for (Control* c : all_controls())
    if (can_take_focus(c)) {
      c->set_focus();
      return;
    }
}

void Form::default_message(Message& m) { Control::handle_message(m); }

void Form::handle_message(Message& m) {
  switch (m.msg) {
    case WM_CLOSE:
      close();
      return;
    case WM_NEXTDLGCTL:
      if (LOWORD(m.lparam) != 0) {
        SetFocus(reinterpret_cast<HWND>(m.wparam));
      } else {
        select_next(m.wparam == 0);
      }
      return;
    case WM_MOVE:
      if (on_move) {
        on_move(*this, m);
        return;
      }
      break;
    case WM_SYSCOMMAND:
      if (on_syscommand) {
        on_syscommand(*this, m);
        return;
      }
      break;
    case WM_SIZING:
      if (on_sizing) {
        on_sizing(*this, static_cast<int>(m.wparam), *reinterpret_cast<RECT*>(m.lparam));
        m.result = TRUE;
        return;
      }
      break;
    case WM_SIZE:
      Control::handle_message(m);
      if (!auto_scroll_) ShowScrollBar(handle(), SB_BOTH, FALSE);
      if (on_resize) guarded(this, [&] { on_resize(*this); });
      return;
    case WM_ACTIVATE:
      if (LOWORD(m.wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(handle(), focus)) last_focus_ = focus;
        m.result = 0;
        return;
      }
      if (last_focus_ && IsWindow(last_focus_) && IsChild(handle(), last_focus_))
        SetFocus(last_focus_);
      else if (!active_control())
        focus_first();
      m.result = 0;
      return;
    case WM_SETFOCUS:
      // The form itself takes no keys; pass the focus on to a control.
      if (last_focus_ && IsWindow(last_focus_) && IsChild(handle(), last_focus_) &&
          IsWindowVisible(last_focus_))
        SetFocus(last_focus_);
      else
        focus_first();
      return;
    case WM_SETTINGCHANGE:
      if (Application* app = Application::current())
        app->settings_changed(reinterpret_cast<const char*>(m.lparam));
      break;
    case WM_COMMAND:
      if (m.lparam == 0 && HIWORD(m.wparam) == 0 && menu_) {
        menu_->dispatch_command(LOWORD(m.wparam));
        return;
      }
      break;
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.lparam);
      if (mis->CtlType == ODT_MENU && menu_) {
        menu_->measure_item(handle(), *mis);
        m.result = TRUE;
        return;
      }
      break;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.lparam);
      if (dis->CtlType == ODT_MENU && menu_) {
        menu_->draw_item(*dis);
        m.result = TRUE;
        return;
      }
      break;
    }
  }
  Control::handle_message(m);
}

}  // namespace ui
