#include "ui_driver.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace uitest {
namespace {

const char kInvokerClass[] = "VzTestInvoker";
constexpr UINT kRun = WM_APP + 77;

LRESULT CALLBACK invoker_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kRun) {
    (*reinterpret_cast<const std::function<void()>*>(lp))();
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND make_invoker() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = invoker_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kInvokerClass;
  RegisterClassA(&wc);
  return CreateWindowExA(0, kInvokerClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

void send_key(WORD vk, bool up) {
  INPUT in = {};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, 0));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  if (vk == VK_INSERT || vk == VK_DELETE || vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT ||
      vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN)
    in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  SendInput(1, &in, sizeof in);
}

struct BoxSearch {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK find_box(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<BoxSearch*>(lp);
  char cls[32] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == s->pid && lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(hwnd)) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK find_static_text(HWND hwnd, LPARAM lp) {
  auto* out = reinterpret_cast<std::string*>(lp);
  char cls[32] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  if (lstrcmpiA(cls, "Static") == 0 && GetDlgCtrlID(hwnd) == 0xFFFF) {
    char text[1024] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    *out = text;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

Driver::Driver() : invoker_(make_invoker()) {}
Driver::~Driver() { DestroyWindow(invoker_); }

int Driver::run(ui::Form& form, const std::function<void(Driver&)>& script) {
  form_ = &form;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // Wait for the form to be shown by the modal loop.
    wait_until([&] { return form.visible(); });
    settle();
    script(*this);
    settle();
    // Make sure the modal loop ends even when the script left the form open.
    // A message box left open (an error the script did not expect) would
    // keep the modal loop from ending: answer it.
    for (int i = 0; i < 20 && IsWindowVisible(form.handle()); ++i) {
      on_ui([&] {
        form.on_close = nullptr;
        form.close();
      });
      Sleep(50);
      if (IsWindowVisible(form.handle())) answer_message_box(IDOK, 0);
    }
    done = true;
  });
  int result = form.show_modal();
  serve_messages_until(done);
  worker.join();
  form_ = nullptr;
  return result;
}

void serve_messages_until(const std::atomic<bool>& done) {
  while (!done) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

void Driver::on_ui(const std::function<void()>& f) {
  SendMessageA(invoker_, kRun, 0, reinterpret_cast<LPARAM>(&f));
}

bool Driver::wait_until(const std::function<bool()>& condition, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 20) {
    bool ok = false;
    on_ui([&] { ok = condition(); });
    if (ok) return true;
    Sleep(20);
  }
  return false;
}

void Driver::settle() {
  // Work sent with on_ui runs before the input and the posted messages that
  // wait in the UI thread's queue, so a fixed pause is not enough on a busy
  // machine: wait until the queue holds neither (a key's character is
  // posted when the key is handled), then once more round the loop.
  Sleep(20);
  wait_until([] { return (HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE)) & (QS_INPUT | QS_POSTMESSAGE)) == 0; },
             10000);
  on_ui([] {});
}

void Driver::key(WORD vk, ui::Shift shift) {
  if (shift & ui::kCtrl) send_key(VK_CONTROL, false);
  if (shift & ui::kShift) send_key(VK_SHIFT, false);
  if (shift & ui::kAlt) send_key(VK_MENU, false);
  send_key(vk, false);
  send_key(vk, true);
  if (shift & ui::kAlt) send_key(VK_MENU, true);
  if (shift & ui::kShift) send_key(VK_SHIFT, true);
  if (shift & ui::kCtrl) send_key(VK_CONTROL, true);
  settle();
}

void Driver::type(const std::string& text) {
  for (char c : text) {
    SHORT vk = VkKeyScanA(c);
    ui::Shift shift = 0;
    if (vk & 0x100) shift |= ui::kShift;
    if (vk & 0x200) shift |= ui::kCtrl;
    key(static_cast<WORD>(vk & 0xFF), shift);
  }
}

void Driver::click(HWND window, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(window, &p);
  click_screen(p.x, p.y);
}

void Driver::click_screen(int x, int y) {
  POINT p = {x, y};
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  INPUT in[3] = {};
  for (auto& i : in) {
    i.type = INPUT_MOUSE;
    i.mi.dx = (p.x * 65536 + sw / 2) / sw;
    i.mi.dy = (p.y * 65536 + sh / 2) / sh;
  }
  in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  SendInput(3, in, sizeof(INPUT));
  settle();
}

std::string Driver::answer_message_box(int button, int timeout_ms) {
  BoxSearch s{GetCurrentProcessId(), nullptr};
  for (int waited = 0; waited <= timeout_ms && !s.found; waited += 20) {
    EnumWindows(find_box, reinterpret_cast<LPARAM>(&s));
    if (!s.found) Sleep(20);
  }
  if (!s.found) return "<no message box>";
  std::string text;
  EnumChildWindows(s.found, find_static_text, reinterpret_cast<LPARAM>(&text));
  char title[256] = {};
  GetWindowTextA(s.found, title, sizeof title);
  PostMessageA(s.found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  settle();
  return std::string(title) + "|" + text;
}

COLORREF pixel(HWND window, int x, int y) {
  RECT r;
  GetClientRect(window, &r);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, r.right, r.bottom);
  HGDIOBJ old = SelectObject(mem, bmp);
  HDC wdc = GetDC(window);
  BitBlt(mem, 0, 0, r.right, r.bottom, wdc, 0, 0, SRCCOPY);
  ReleaseDC(window, wdc);
  COLORREF c = GetPixel(mem, x, y);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return c;
}

Snapshot::Snapshot(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  HDC wdc = GetDC(window);
  dc_ = CreateCompatibleDC(wdc);
  bitmap_ = CreateCompatibleBitmap(wdc, r.right, r.bottom);
  old_ = SelectObject(dc_, bitmap_);
  BitBlt(dc_, 0, 0, r.right, r.bottom, wdc, 0, 0, SRCCOPY);
  ReleaseDC(window, wdc);
}

Snapshot::~Snapshot() {
  SelectObject(dc_, old_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

COLORREF Snapshot::pixel(int x, int y) const { return GetPixel(dc_, x, y); }

bool save_screenshot(HWND window, const std::string& path) {
  RECT r;
  GetWindowRect(window, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  int stride = (w * 3 + 3) & ~3;
  BITMAPFILEHEADER fh = {};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
  fh.bfSize = fh.bfOffBits + stride * h;
  bool ok = false;
  if (FILE* f = fopen(path.c_str(), "wb")) {
    ok = fwrite(&fh, sizeof fh, 1, f) == 1 && fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
         fwrite(bits, static_cast<size_t>(stride) * h, 1, f) == 1;
    fclose(f);
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

COLORREF screen_pixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

}  // namespace uitest
