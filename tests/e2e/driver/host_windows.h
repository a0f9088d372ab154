#pragma once
// Finding host.exe's windows from outside: the loss window by its caption,
// a message box by its owner process, and the points a user would click on
// the loss window's frame (title bar close button, menu bar items).
#include <windows.h>

#include <string>

namespace e2e {

// A visible top-level window of process pid, other than not_this, whose
// caption is exactly caption; waits up to timeout_ms. Null when none appeared.
HWND wait_for_window(DWORD pid, const std::string& caption, HWND not_this, DWORD timeout_ms);

// A visible message box or dialog (window class "#32770") of process pid;
// waits up to timeout_ms. Null when none appeared.
HWND wait_for_dialog(DWORD pid, DWORD timeout_ms);

// The caption of a window and the texts of its children, one per line.
std::string window_texts(HWND window);

// Brings the window to the foreground and waits until it is there.
bool bring_to_front(HWND window);

// The screen point of the title bar's close button, found by asking the
// window what lies under points of its caption row (WM_NCHITTEST).
bool close_button_point(HWND window, POINT& at);

// A screen point on the menu bar, x pixels right of the client area's left
// edge, halfway between the caption and the client area.
POINT menu_bar_point(HWND window, int x);

// A point of the window's client area in screen coordinates.
POINT client_point(HWND window, int x, int y);

}  // namespace e2e
