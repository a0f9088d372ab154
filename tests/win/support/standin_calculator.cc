// Stand-in for the euro calculator in the launcher tests: appends the current
// directory it was started in to "Calculator.started" beside its own program
// file, then shows a window of a class of its own until WM_CLOSE or a minute
// has passed.
#include <windows.h>

#include <cstdio>
#include <string>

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

void WriteMarker() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string marker = path;
  marker = marker.substr(0, marker.find_last_of('\\') + 1) + "Calculator.started";
  char cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, cwd);
  if (FILE* f = std::fopen(marker.c_str(), "ab")) {
    std::fprintf(f, "%s\n", cwd);
    std::fclose(f);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  WriteMarker();
  WNDCLASSA wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = "VezuVedoStandIn";
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowExA(0, "VezuVedoStandIn", "Euro", WS_OVERLAPPEDWINDOW, 20, 20, 200, 150, nullptr,
                              nullptr, instance, nullptr);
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
