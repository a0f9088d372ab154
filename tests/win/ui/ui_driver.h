#pragma once
// Test support: drives a form from a second thread with real input while the
// test's thread runs the form's modal loop.
//
// Driver::run shows the form modally on the calling thread and runs the
// script on a second thread. The script types with SendInput, and runs
// checks on the UI thread with on_ui (a message sent to a helper window, so
// it runs inside whatever loop the UI thread is in, message boxes included).
// wait_until polls a condition on the UI thread; its timeout only keeps a
// broken test from hanging. When the script ends the form is closed if it is
// still shown (force_close) so the modal loop always returns.
#include <atomic>
#include <functional>
#include <string>

#include "platform/ui/form.h"

namespace uitest {

class Driver {
 public:
  Driver();
  ~Driver();

  // Shows form modally and runs script on a second thread; returns the
  // modal result.
  int run(ui::Form& form, const std::function<void(Driver&)>& script);

  void key(WORD vk, ui::Shift shift = 0);
  void type(const std::string& text);
  // A left click at a point of the window's client area.
  void click(HWND window, int x, int y);
  // A left click at a point of the screen.
  void click_screen(int x, int y);
  // Runs f on the UI thread and waits for it.
  void on_ui(const std::function<void()>& f);
  bool wait_until(const std::function<bool()>& condition, int timeout_ms = 5000);
  // Waits for a message box of this thread's process to appear, returns its
  // text and presses the button with the given id (IDOK, IDYES, ...).
  std::string answer_message_box(int button = IDOK, int timeout_ms = 5000);
  // Lets the UI thread handle the input sent so far.
  void settle();

 private:
  HWND invoker_ = nullptr;
  ui::Form* form_ = nullptr;
};

// Handles the calling thread's messages until done is set: after a modal
// loop has returned, a script on another thread may still send work to this
// thread (on_ui) before it ends.
void serve_messages_until(const std::atomic<bool>& done);

// Colour of a pixel of a window's client area, read back from a copy of the
// window's device context into a bitmap, as 0x00BBGGRR; the window must be
// shown and uncovered.
COLORREF pixel(HWND window, int x, int y);
// A copy of a window's client area, for reading many pixels.
class Snapshot {
 public:
  explicit Snapshot(HWND window);
  ~Snapshot();
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;
  COLORREF pixel(int x, int y) const;

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

// Saves what the window shows on screen (frame included) as a .bmp file,
// for a person to look at; false when it could not be written.
bool save_screenshot(HWND window, const std::string& path);
// The same from the screen (GetPixel on the screen DC), for what only shows
// on screen, such as an open menu.
COLORREF screen_pixel(int x, int y);

}  // namespace uitest
