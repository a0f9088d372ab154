// Stand-in for the Windows calculator in the launcher tests: a top-level
// window of class "SciCalc" whose title is this program's own path, so a test
// can tell which copy was started. Closes on WM_CLOSE, or by itself after a
// minute so a failed test leaves nothing running.
#include <windows.h>

namespace {

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);

  WNDCLASSA wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = "SciCalc";
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowExA(0, "SciCalc", path, WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, nullptr, nullptr,
                              instance, nullptr);
  if (hwnd == nullptr) return 1;  // no display to show it on
  ShowWindow(hwnd, show);
  SetTimer(hwnd, 1, 60 * 1000, nullptr);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
