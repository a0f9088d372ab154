#pragma once
// Control: the base of every window of this layer.
//
// A control is one Win32 window, created in the constructor of the concrete
// class as a child of its parent control (a form has no parent). Its owner
// (base::Component) is the form it lies on, so a form owns every control on
// it, as a designer lays them out; a parent deleted on its own takes its
// children with it first. Either way children go before their parent and
// the last created goes first.
// Every message of the window reaches handle_message, the one window
// procedure of the class; a concrete class overrides it, handles what it
// needs and passes the rest to default_handling. Notifications that Windows
// sends to the parent (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_CTLCOLOR*) are
// handed back to the child they are about through reflect().
//
// No exception leaves a window procedure: whatever a handler throws goes to
// the application's exception handling (handle_exception in application.h),
// with the control as sender.
#include <functional>
#include <string>
#include <vector>

#include "platform/base/component.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"

namespace ui {

class Form;

enum class Align { none, top, bottom, left, right, client };

// One window message as the window procedure received it, with room for the
// result the procedure returns.
struct Message {
  UINT msg = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  LRESULT result = 0;
};

class Control : public base::Component {
 public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  HWND handle() const { return hwnd_; }
  Control* parent() const { return parent_; }
  const std::vector<Control*>& children() const { return children_; }
  // The control of a window of this layer, or nullptr.
  static Control* from_handle(HWND hwnd);
  // The form this control lies on (the control itself for a form).
  Form* form();

  // Bounds are in the parent's client coordinates.
  int left() const;
  int top() const;
  int width() const;
  int height() const;
  RECT bounds() const;
  void set_bounds(int left, int top, int width, int height);
  void set_left(int left);
  void set_top(int top);
  void set_width(int width);
  void set_height(int height);
  int client_width() const;
  int client_height() const;

  bool visible() const;
  void set_visible(bool visible);
  bool enabled() const;
  void set_enabled(bool enabled);
  bool tab_stop() const;
  void set_tab_stop(bool tab_stop);

  int tag() const { return tag_; }
  void set_tag(int tag) { tag_ = tag; }

  // Alignment inside the parent: aligned children are laid out, in the order
  // top, bottom, left, right, client, whenever the parent's size changes.
  Align align() const { return align_; }
  void set_align(Align align);

  Color color() const { return color_; }
  virtual void set_color(Color color);
  const Font& font() const { return font_; }
  virtual void set_font(const Font& font);

  std::string text() const;
  void set_text(const std::string& text);

  void set_focus();
  bool focused() const;
  // Invalidates the whole window and paints it at once.
  void repaint();
  void invalidate();

  // Focus entering and leaving this control's window.
  std::function<void(Control&)> on_enter;
  std::function<void(Control&)> on_exit;

  // Lays out the aligned children in the client area.
  void realign();

  // Unregisters the window classes of this layer (once no window of them is
  // left), so that a library unloaded and loaded again starts afresh.
  static void unregister_classes();

 protected:
  // A child control of parent, owned by parent's form. A form passes no
  // parent and its own owner (the application).
  explicit Control(Control* parent, base::Component* owner = nullptr);

  // Creates the window of a class registered by this layer; the window
  // procedure is the class's handle_message from the first message on.
  void create_window(const char* class_name, DWORD style, DWORD ex_style, int left, int top,
                     int width, int height, const char* text = "");
  // Creates a window of a system class (EDIT, a common control) and
  // subclasses it, so that its messages reach handle_message and
  // default_handling calls the class's own procedure.
  void create_system_window(const char* class_name, DWORD style, DWORD ex_style, int left, int top,
                            int width, int height, const char* text = "");

  virtual void handle_message(Message& m);
  void default_handling(Message& m);
  // A notification that the parent received about this control. Returns true
  // when handled (m.result then holds the answer).
  virtual bool reflect(Message& m) { return false; }
  // Paints the background of a control of an own class in its colour.
  void erase_background(HDC dc);
  HFONT font_handle() const { return hfont_; }

  // Registers a window class of this layer once; safe to call repeatedly.
  static void register_class(const char* class_name, UINT style = CS_DBLCLKS, HCURSOR cursor = nullptr);

 private:
  friend class Form;
  static LRESULT CALLBACK class_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK subclass_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT dispatch(UINT msg, WPARAM wp, LPARAM lp);
  void attach(HWND hwnd);
  static void forget_handle(HWND hwnd, Control* control);
  void detach();
  bool reflect_to_child(Message& m);
  HWND parent_handle() const;

  Control* parent_;
  std::vector<Control*> children_;
  HWND hwnd_ = nullptr;
  WNDPROC system_proc_ = nullptr;
  Align align_ = Align::none;
  Color color_ = kButtonFace;
  Font font_;
  HFONT hfont_ = nullptr;
  int tag_ = 0;
  int depth_ = 0;  // nesting of dispatch, so a control is not deleted under its own procedure
};

}  // namespace ui
