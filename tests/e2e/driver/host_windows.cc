#include "tests/e2e/driver/host_windows.h"

#include <vector>

namespace e2e {

namespace {

struct Search {
  DWORD pid;
  const char* class_name;      // null: any class
  const std::string* caption;  // null: any caption
  HWND not_this = nullptr;
  HWND found = nullptr;
};

BOOL CALLBACK match_window(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->pid || window == search->not_this || !IsWindowVisible(window)) return TRUE;
  if (search->class_name) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (std::string(search->class_name) != name) return TRUE;
  }
  if (search->caption) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    if (*search->caption != text) return TRUE;
  }
  search->found = window;
  return FALSE;
}

HWND wait_for(Search search, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    search.found = nullptr;
    EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    if (GetTickCount() - start > timeout_ms) return nullptr;
    Sleep(100);
  }
}

BOOL CALLBACK collect_text(HWND child, LPARAM param) {
  char text[1024] = {};
  GetWindowTextA(child, text, sizeof text);
  if (*text) *reinterpret_cast<std::string*>(param) += std::string(text) + "\n";
  return TRUE;
}

}  // namespace

HWND wait_for_window(DWORD pid, const std::string& caption, HWND not_this, DWORD timeout_ms) {
  return wait_for(Search{pid, nullptr, &caption, not_this}, timeout_ms);
}

HWND wait_for_dialog(DWORD pid, DWORD timeout_ms) {
  return wait_for(Search{pid, "#32770", nullptr}, timeout_ms);
}

std::string window_texts(HWND window) {
  char caption[512] = {};
  GetWindowTextA(window, caption, sizeof caption);
  std::string texts = std::string(caption) + "\n";
  EnumChildWindows(window, collect_text, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

bool bring_to_front(HWND window) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (GetForegroundWindow() == window) return true;
    SetForegroundWindow(window);
    Sleep(100);
  }
  return GetForegroundWindow() == window;
}

bool close_button_point(HWND window, POINT& at) {
  RECT frame;
  GetWindowRect(window, &frame);
  int y = frame.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  for (int x = frame.right - 1; x > frame.left; --x) {
    LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
    if (hit == HTCLOSE) {
      // The middle of the button: walk on to its left edge.
      int right = x;
      while (x > frame.left && SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x - 1, y)) == HTCLOSE) --x;
      at = POINT{(x + right) / 2, y};
      return true;
    }
  }
  return false;
}

POINT menu_bar_point(HWND window, int x) {
  RECT frame;
  GetWindowRect(window, &frame);
  POINT client = client_point(window, x, 0);
  int caption_bottom = frame.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
  return POINT{client.x, (caption_bottom + client.y) / 2};
}

POINT client_point(HWND window, int x, int y) {
  POINT at{x, y};
  ClientToScreen(window, &at);
  return at;
}

}  // namespace e2e
