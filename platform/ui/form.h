#pragma once
// Form: a top-level window with its design settings, events and modal show.
//
// A form is created hidden from FormSettings. The code that builds it adds
// its controls and then calls notify_created(), which runs on_create. The
// events on_create, on_show, on_close, on_key_down, on_key_press and
// on_resize run inside the form's own exception handling: what they throw
// goes to the application's handling. An exception in on_close refuses the
// close: the form stays shown and a modal show goes on.
//
// show_modal() disables the thread's other windows, shows the form and runs
// a message loop on the calling thread until the form is closed; the form is
// then hidden (not destroyed) and the modal result returned. Each message
// passes preprocess_message() before TranslateMessage/DispatchMessage: a key
// that is a shortcut of the form's menu runs that item and goes no further;
// with key preview on, on_key_down sees every WM_KEYDOWN and on_key_press
// every WM_CHAR of the form's controls first (a key or character set to 0 is
// consumed); Tab and Shift+Tab move through the tab order unless the focused
// control wants the Tab key itself.
//
// WM_NEXTDLGCTL is answered as a dialog does: wParam 0 moves the focus to the
// next control in tab order that is visible, enabled and a tab stop, wParam 1
// with LOWORD(lParam) 0 to the previous one, wrapping at the ends; LOWORD(lParam)
// nonzero focuses the window in wParam. WM_MOVE and WM_SYSCOMMAND go to
// on_move and on_syscommand when set, which may call default_message.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/keys.h"

namespace ui {

class MainMenu;

struct BorderIcons {
  bool system_menu = true;
  bool minimize = true;
  bool maximize = true;
  bool help = false;
};

struct FormSettings {
  std::string caption;
  BorderIcons border_icons;
  bool sizeable = true;
  Color color = kButtonFace;
  int left = 0;
  int top = 0;
  int client_width = 400;
  int client_height = 300;
  Font font;
  bool key_preview = false;
  bool auto_scroll = false;
};

enum class CloseAction { none, hide, free, minimize };

constexpr int kModalOk = 1;
constexpr int kModalCancel = 2;

class Form : public Control {
 public:
  explicit Form(const FormSettings& settings, base::Component* owner = nullptr);
  ~Form() override;

  // Runs on_create; call once the form's controls exist.
  void notify_created();

  std::string caption() const { return text(); }
  void set_caption(const std::string& caption) { set_text(caption); }
  void set_client_size(int width, int height);
  MainMenu* menu() const { return menu_; }
  // Shows the menu's bar in the form; the form does not own the menu.
  void set_menu(MainMenu* menu);
  bool key_preview() const { return key_preview_; }
  void set_key_preview(bool on) { key_preview_ = on; }
  // The form itself never scrolls; switching this off also hides any scroll
  // bar the window shows.
  bool auto_scroll() const { return auto_scroll_; }
  void set_auto_scroll(bool on);

  int show_modal();
  bool modal() const { return modal_; }
  int modal_result() const { return modal_result_; }
  // Setting a nonzero result of a modal form closes it (on_close runs).
  void set_modal_result(int result);
  void show();
  void hide();
  void close();

  // The control of this form that has the keyboard focus, or nullptr.
  Control* active_control() const;
  void set_active_control(Control* control);
  // Every control on the form, parents before children, in creation order.
  std::vector<Control*> all_controls() const;
  // Moves the focus to the next (or previous) control in tab order that can
  // take it, starting from the focused one; wraps around.
  void select_next(bool forward);

  // Key preview and menu shortcuts of one message; true when consumed.
  bool preprocess_message(MSG& msg);
  // The standard handling of a message (for on_move and on_syscommand).
  void default_message(Message& m);
  // Sends the application's icon to the window, unless it already shows it
  // (under Wine each icon sent is converted for the window manager).
  void apply_icon();

  std::function<void(Form&)> on_create;
  std::function<void(Form&)> on_show;
  std::function<void(Form&, CloseAction&)> on_close;
  std::function<void(Form&, WORD& key, Shift shift)> on_key_down;
  std::function<void(Form&, char& key)> on_key_press;
  std::function<void(Form&)> on_resize;
  std::function<void(Form&, Message&)> on_move;
  std::function<void(Form&, Message&)> on_syscommand;
  // WM_SIZING: the proposed window rectangle, which may be changed.
  std::function<void(Form&, int edge, RECT& rect)> on_sizing;

 protected:
  void handle_message(Message& m) override;

 private:
  HICON applied_icon_ = nullptr;
  bool owns_message(HWND hwnd) const;
  bool can_take_focus(Control* c) const;
  // Runs on_close; false when the close was refused.
  bool run_close(CloseAction& action);
  void run_modal_loop();
  void focus_first();

  MainMenu* menu_ = nullptr;
  bool key_preview_ = false;
  bool auto_scroll_ = false;
  bool modal_ = false;
  int modal_result_ = 0;
  HWND last_focus_ = nullptr;
};

}  // namespace ui
