#pragma once
// Application: the one object that owns the forms and the data module of the
// process (as base::Component children), decides what happens to exceptions
// that reach a window procedure, an event or a modal loop, and holds the
// application's icon.
//
// Exceptions: handle_exception passes over base::Abort in silence; any other
// exception goes to on_exception when a hook is installed, else to
// show_exception, the standard error box (the exception's message, an error
// icon, one OK button). The hook replaces the standard box entirely; a hook
// that still wants it calls show_exception itself.
//
// The object made last is the current application (current()); the free
// function handle_exception goes to it, or shows the standard box when there
// is none. When the last application goes, it destroys what it owns and
// unregisters the layer's window classes.
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/base/component.h"
#include "platform/ui/win.h"

namespace ui {

class Application : public base::Component {
 public:
  using ExceptionHook = std::function<void(base::Component* sender, const std::exception& e)>;

  Application();
  ~Application() override;
  static Application* current();

  // Caption of the standard error box.
  const std::string& title() const { return title_; }
  void set_title(const std::string& title) { title_ = title; }

  ExceptionHook on_exception;
  void handle_exception(base::Component* sender, const std::exception& e);
  void show_exception(const std::exception& e);

  // The icon every form of the application shows. load_icon_resource reads a
  // raw-data resource (RT_RCDATA) that holds an .ico file, picking its
  // 16-by-16 image when it has one; it throws base::Exception naming the
  // resource when the resource is missing or is no icon. The same resource
  // asked for again keeps the icon made from it the first time.
  HICON icon() const { return icon_; }
  void set_icon(HICON icon);
  void load_icon_resource(HMODULE module, const char* name);

  // When on (the default), a change of the Windows regional settings
  // (WM_SETTINGCHANGE "intl") is read into base::format_settings(). When off,
  // nothing re-reads them, so formats the program set stay in force.
  bool update_format_settings() const { return update_format_settings_; }
  void set_update_format_settings(bool on) { update_format_settings_ = on; }
  // Called by the forms on WM_SETTINGCHANGE.
  void settings_changed(const char* section);
  // Copies the user's regional settings into base::format_settings().
  static void read_regional_settings();

  // Screen metrics in pixels.
  static int screen_width();
  static int screen_height();
  static int vertical_scroll_bar_width();

  // Handles the messages waiting in this thread's queue, then returns.
  static void process_messages();

 private:
  std::string title_ = "Error";
  HICON icon_ = nullptr;
  bool owns_icon_ = false;
  HMODULE icon_module_ = nullptr;  // where the icon it owns came from
  std::string icon_name_;
  bool update_format_settings_ = true;
  Application* previous_ = nullptr;
};

// Hands an exception to the current application's handling.
void handle_exception(base::Component* sender, const std::exception& e);

// Runs f; whatever it throws goes to handle_exception with sender. Returns
// false when f threw.
template <typename F>
bool guarded(base::Component* sender, F&& f) {
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    handle_exception(sender, e);
  } catch (...) {
    handle_exception(sender, std::runtime_error("Unknown error"));
  }
  return false;
}

}  // namespace ui
