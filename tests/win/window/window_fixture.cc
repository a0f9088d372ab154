#include "tests/win/window/window_fixture.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/engine/alias.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/record.h"
#include "platform/engine/schema.h"
#include "platform/engine/table.h"
#include "platform/ui/form_sizer.h"
#include "src/entry/call_state.h"
#include "src/entry/get_verliezen.h"
#include "src/entry/window_seam.h"
#include "src/store/data_module.h"
#include "src/support/constants.h"
#include "src/window/hoofd.h"

namespace windowtest {
namespace {

void Insert(const std::string& dir, const std::string& table_name,
            const std::vector<std::pair<std::string, engine::Value>>& values) {
  auto db = engine::Database::open_directory(dir);
  auto table = db->open_table(table_name);
  auto cursor = table->open_cursor();
  engine::Record record = engine::Record::blank(table->schema());
  for (const auto& [name, value] : values) record.set(table->schema()->field_index(name), value);
  cursor->insert(record);
  cursor->save_changes();
}

std::string WindowInfoPath() { return support::WindowInfoKeyPath().substr(1); }

void DeleteWindowInfo() { RegDeleteKeyA(HKEY_CURRENT_USER, WindowInfoPath().c_str()); }

bool WindowOpen() {
  TFrm_Hoofd* w = entry::call_state().window;
  return w && w->visible();
}

}  // namespace

void WindowTest::SetUp() {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  char name[MAX_PATH];
  GetTempFileNameA(temp, "vzw", 0, name);
  DeleteFileA(name);
  CreateDirectoryA(name, nullptr);
  dir_ = name;
  {
    auto db = engine::Database::open_directory(dir_);
    engine::create_host_tables(*db);
  }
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
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void WindowTest::AddBelastingplichtige(int id, const std::string& name, const std::string& partner_name,
                                       const std::string& fiscaal_partner) {
  Insert(dir_, "Belplichtige.db",
         {{"ID", engine::Value(id)}, {"CORRESP_NAAM", engine::Value(name)}, {"P_NAAM", engine::Value(partner_name)},
          {"FISCAAL_PARTNER", fiscaal_partner.empty() ? engine::Value() : engine::Value(fiscaal_partner)}});
}

void WindowTest::AddLoss(int id, const std::string& omschrijving, double bedrag, const std::string& aangever) {
  Insert(dir_, "Verliezen.db",
         {{"ID", engine::Value(id)}, {"OMSCHRIJVING", engine::Value(omschrijving)}, {"BEDRAG", engine::Value(bedrag)},
          {"AANGEVER", engine::Value(aangever)}});
}

void WindowTest::AddTotal(const std::string& table, int id, std::optional<double> verliezen) {
  std::vector<std::pair<std::string, engine::Value>> values = {{"ID", engine::Value(id)}};
  if (verliezen) values.push_back({"VERLIEZEN", engine::Value(*verliezen)});
  Insert(dir_, table, values);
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

std::optional<double> WindowTest::StoredTotal(const std::string& table_name, int id) {
  auto db = engine::Database::open_directory(dir_);
  auto table = db->open_table(table_name);
  auto cursor = table->open_cursor();
  const int id_field = table->schema()->field_index("ID");
  const int total_field = table->schema()->field_index("VERLIEZEN");
  for (bool ok = cursor->first(); ok; ok = cursor->next()) {
    engine::Record record = cursor->record();
    if (!record.is_null(id_field) && record.get(id_field).as_int() == id) {
      if (record.is_null(total_field)) return std::nullopt;
      return record.get(total_field).as_float();
    }
  }
  ADD_FAILURE() << "no row with ID " << id << " in " << table_name;
  return std::nullopt;
}

std::vector<Line> WindowTest::StoredLines() {
  auto db = engine::Database::open_directory(dir_);
  auto table = db->open_table("Verliezen.db");
  auto cursor = table->open_cursor();
  const auto& schema = *table->schema();
  std::vector<Line> lines;
  for (bool ok = cursor->first(); ok; ok = cursor->next()) {
    engine::Record r = cursor->record();
    auto text = [&](const char* name) {
      int f = schema.field_index(name);
      return r.is_null(f) ? std::string() : r.get(f).as_text();
    };
    int id_field = schema.field_index("ID");
    int amount_field = schema.field_index("BEDRAG");
    lines.push_back({r.is_null(id_field) ? 0 : static_cast<int>(r.get(id_field).as_int()), text("OMSCHRIJVING"),
                     r.is_null(amount_field) ? 0.0 : r.get(amount_field).as_float(), text("AANGEVER")});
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
  while (!done) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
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
