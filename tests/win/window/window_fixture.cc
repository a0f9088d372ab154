#include "tests/win/window/window_fixture.h"

#include <atomic>
#include <exception>
#include <fstream>
#include <thread>

#include "platform/engine/alias.h"
#include "platform/ui/form_sizer.h"
#include "src/entry/call_state.h"
#include "src/entry/get_verliezen.h"
#include "src/entry/window_seam.h"
#include "src/store/data_module.h"
#include "src/support/constants.h"
#include "src/window/hoofd.h"

namespace windowtest {
namespace {

std::string WindowInfoPath() { return support::WindowInfoKeyPath().substr(1); }

void DeleteWindowInfo() { RegDeleteKeyA(HKEY_CURRENT_USER, WindowInfoPath().c_str()); }

bool WindowOpen() {
  TFrm_Hoofd* w = entry::call_state().window;
  return w && w->visible();
}

}  // namespace

void WindowTest::SetUp() {
  db_ = std::make_unique<hostdb::HostDbFolder>("vzw");
  dir_ = db_->dir();
  engine::define_alias(store::RuntimeAliasName, dir_);
  DeleteWindowInfo();
  entry::reset_call_state();
  entry::start_application();
}

void WindowTest::TearDown() {
  entry::stop_application();
  entry::reset_call_state();
  DeleteWindowInfo();
  engine::forget_alias(store::RuntimeAliasName);
  db_.reset();
}

void WindowTest::AddBelastingplichtige(int id, const std::string& name, const std::string& partner_name,
                                       const std::string& fiscaal_partner) {
  db_->AddBelastingplichtige(id, name, partner_name, fiscaal_partner);
}

void WindowTest::AddLoss(int id, const std::string& omschrijving, double bedrag, const std::string& aangever) {
  db_->AddLoss(id, omschrijving, bedrag, aangever);
}

void WindowTest::AddTotal(const std::string& table, int id, std::optional<double> verliezen) {
  db_->AddTotal(table, id, verliezen);
}

void WindowTest::SetWindowInfo(int width, int height, int tab_height) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, WindowInfoPath().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  auto put = [&](const char* name, int value) {
    DWORD v = static_cast<DWORD>(value);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  };
  put(support::WidthValueName, width);
  put(support::HeightValueName, height);
  put(support::TabHeightValueName, tab_height);
  RegCloseKey(key);
}

std::optional<double> WindowTest::StoredTotal(const std::string& table, int id) {
  try {
    return db_->StoredTotal(table, id);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
    return std::nullopt;
  }
}

std::vector<Line> WindowTest::StoredLines() {
  std::vector<Line> lines;
  for (const hostdb::LossRow& row : db_->LossRows()) {
    lines.push_back({row.id.value_or(0), row.omschrijving, row.bedrag.value_or(0.0), row.aangever});
  }
  return lines;
}

int WindowTest::Call(const CallArgs& args, const std::function<void(uitest::Driver&)>& script) {
  uitest::Driver driver;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    if (args.before_show) args.before_show(driver);
    if (driver.wait_until([] { return WindowOpen(); }, 20000)) {
      driver.settle();
      script(driver);
      driver.settle();
    } else {
      ADD_FAILURE() << "the loss window did not show";
    }
    for (int i = 0; i < 40; ++i) {
      bool open = false;
      driver.on_ui([&] { open = WindowOpen(); });
      if (!open) break;
      std::string box = driver.answer_message_box(IDOK, 100);
      if (box != "<no message box>") {
        stray_boxes_.push_back(box);
        continue;
      }
      driver.on_ui([&, i] {
        TFrm_Hoofd* w = entry::call_state().window;
        if (!w || !w->visible()) return;
        // A window that keeps refusing to close is closed without its
        // closing steps, so the test ends.
        if (i > 10) w->GTDBForm1->on_close = nullptr;
        w->close();
      });
      Sleep(50);
    }
    done = true;
  });
  RECT rect = args.rect;
  int32_t last = -12345;
  get_verliezen(args.declarant, args.id, args.host, &rect, &last);
  if (args.after_return) args.after_return();
  uitest::serve_messages_until(done);
  worker.join();
  return last;
}

void WindowTest::OnWindow(uitest::Driver& d, const std::function<void(TFrm_Hoofd&)>& f) {
  d.on_ui([&] {
    TFrm_Hoofd* w = entry::call_state().window;
    if (!w) {
      ADD_FAILURE() << "no loss window";
      return;
    }
    f(*w);
  });
}

HostWindow::HostWindow() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VzTestHost";
  RegisterClassA(&wc);
  hwnd_ = CreateWindowExA(0, "VzTestHost", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                          wc.hInstance, nullptr);
  ShowWindow(hwnd_, SW_SHOW);
}

HostWindow::~HostWindow() { DestroyWindow(hwnd_); }

std::vector<COLORREF> Pixels(HWND window, const RECT& rect) {
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  std::vector<COLORREF> out;
  if (w <= 0 || h <= 0) return out;
  HDC wdc = GetDC(window);
  HDC mem = CreateCompatibleDC(wdc);
  HBITMAP bmp = CreateCompatibleBitmap(wdc, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, wdc, rect.left, rect.top, SRCCOPY);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(GetPixel(mem, x, y));
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(window, wdc);
  return out;
}

void SaveScreenshot(HWND window, const std::string& path) {
  RECT r;
  GetClientRect(window, &r);
  int w = r.right, h = r.bottom;
  HDC wdc = GetDC(window);
  HDC mem = CreateCompatibleDC(wdc);
  HBITMAP bmp = CreateCompatibleBitmap(wdc, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  BITMAPINFOHEADER bi = {};
  bi.biSize = sizeof bi;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  bi.biCompression = BI_RGB;
  int stride = (w * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<size_t>(stride) * h);
  GetDIBits(mem, bmp, 0, h, pixels.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(window, wdc);
  BITMAPFILEHEADER bf = {};
  bf.bfType = 0x4D42;
  bf.bfOffBits = sizeof bf + sizeof bi;
  bf.bfSize = bf.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&bf), sizeof bf);
  out.write(reinterpret_cast<const char*>(&bi), sizeof bi);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
}

}  // namespace windowtest
