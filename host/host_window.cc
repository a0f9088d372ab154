#include "host/host_window.h"

#include <stdexcept>
#include <string>

namespace host {

namespace {

constexpr const char* kClassName = "ZentraStandInHost";

LRESULT CALLBACK host_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(window, message, wparam, lparam);
}

void register_class_once() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = host_window_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  wc.lpszClassName = kClassName;
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error("cannot register the host window class (error " +
                             std::to_string(GetLastError()) + ")");
}

}  // namespace

HWND create_host_window(int left, int top, int right, int bottom) {
  register_class_once();
  HWND window = CreateWindowExA(0, kClassName, "Zentra 2009 (stand-in host)", WS_OVERLAPPEDWINDOW,
                                left, top, right - left, bottom - top, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (window == nullptr)
    throw std::runtime_error("cannot create the host window (error " +
                             std::to_string(GetLastError()) + ")");
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  return window;
}

}  // namespace host
