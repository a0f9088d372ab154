#include "platform/ui/application.h"

#include <cstring>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/format_settings.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"

namespace ui {
namespace {

Application* g_current = nullptr;

#pragma pack(push, 1)
struct IconDirEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bit_count;
  DWORD bytes, offset;
};
#pragma pack(pop)

std::string locale_text(LCTYPE type) {
  char buffer[100] = {};
  GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
  return buffer;
}

// Windows writes dates as "M/d/yyyy"; our formats use lower-case letters.
std::string to_date_format(std::string s) {
  for (char& c : s)
    if (c == 'M' || c == 'D' || c == 'Y') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

Application::Application() : previous_(g_current) { g_current = this; }

Application::~Application() {
  // Forms and the data module go while this is still the current application.
  while (!components().empty()) delete components().back();
  if (g_current == this) g_current = previous_;
  if (owns_icon_ && icon_) DestroyIcon(icon_);
  // The last application takes the layer's window classes with it.
  if (!g_current) Control::unregister_classes();
}

Application* Application::current() { return g_current; }

void Application::handle_exception(base::Component* sender, const std::exception& e) {
  if (dynamic_cast<const base::Abort*>(&e)) return;
  if (on_exception) {
    try {
      on_exception(sender, e);
    } catch (const base::Abort&) {
    } catch (const std::exception& inner) {
      show_exception(inner);
    } catch (...) {
    }
    return;
  }
  show_exception(e);
}

void Application::show_exception(const std::exception& e) {
  MessageBoxA(GetActiveWindow(), e.what(), title_.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void Application::set_icon(HICON icon) {
  if (owns_icon_ && icon_ && icon_ != icon) DestroyIcon(icon_);
  icon_ = icon;
  owns_icon_ = false;
  for (base::Component* c : components())
    if (auto* f = dynamic_cast<Form*>(c)) f->apply_icon();
}

void Application::load_icon_resource(HMODULE module, const char* name) {
  if (owns_icon_ && icon_ && module == icon_module_ && icon_name_ == name) return;
  HRSRC res = FindResourceA(module, name, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  HGLOBAL loaded = res ? LoadResource(module, res) : nullptr;
  const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  DWORD size = res ? SizeofResource(module, res) : 0;
  if (!data) throw base::Exception(std::string("Resource '") + name + "' not found");
  WORD reserved = 0, type = 0, count = 0;
  if (size >= 6) {
    std::memcpy(&reserved, data, 2);
    std::memcpy(&type, data + 2, 2);
    std::memcpy(&count, data + 4, 2);
  }
  if (size < 6 || reserved != 0 || type != 1 || count == 0 || 6 + count * sizeof(IconDirEntry) > size)
    throw base::Exception(std::string("Resource '") + name + "' holds no icon");
  // Prefer the 16-by-16 image; else the first one.
  IconDirEntry chosen;
  std::memcpy(&chosen, data + 6, sizeof chosen);
  for (WORD i = 0; i < count; ++i) {
    IconDirEntry e;
    std::memcpy(&e, data + 6 + i * sizeof e, sizeof e);
    if (e.width == 16 && e.height == 16) {
      chosen = e;
      break;
    }
  }
  if (chosen.offset + chosen.bytes > size)
    throw base::Exception(std::string("Resource '") + name + "' holds a damaged icon");
  int cx = chosen.width ? chosen.width : 256, cy = chosen.height ? chosen.height : 256;
  HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(data + chosen.offset), chosen.bytes, TRUE,
                                        0x00030000, cx, cy, LR_DEFAULTCOLOR);
  if (!icon) throw base::Exception(std::string("Resource '") + name + "' holds no icon");
  set_icon(icon);
  owns_icon_ = true;
  icon_module_ = module;
  icon_name_ = name;
}

void Application::settings_changed(const char* section) {
  if (!update_format_settings_) return;
  if (section && lstrcmpiA(section, "intl") != 0) return;
  read_regional_settings();
}

void Application::read_regional_settings() {
  base::FormatSettings& fs = base::format_settings();
  auto first = [](const std::string& s, char fallback) { return s.empty() ? fallback : s[0]; };
  fs.decimal_separator = first(locale_text(LOCALE_SDECIMAL), fs.decimal_separator);
  fs.thousand_separator = first(locale_text(LOCALE_STHOUSAND), fs.thousand_separator);
  fs.date_separator = first(locale_text(LOCALE_SDATE), fs.date_separator);
  fs.time_separator = first(locale_text(LOCALE_STIME), fs.time_separator);
  std::string short_date = locale_text(LOCALE_SSHORTDATE), long_date = locale_text(LOCALE_SLONGDATE);
  if (!short_date.empty()) fs.short_date_format = to_date_format(short_date);
  if (!long_date.empty()) fs.long_date_format = to_date_format(long_date);
  std::string currency = locale_text(LOCALE_SCURRENCY);
  if (!currency.empty()) fs.currency_string = currency;
}

int Application::screen_width() { return GetSystemMetrics(SM_CXSCREEN); }
int Application::screen_height() { return GetSystemMetrics(SM_CYSCREEN); }
int Application::vertical_scroll_bar_width() { return GetSystemMetrics(SM_CXVSCROLL); }

void Application::process_messages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void handle_exception(base::Component* sender, const std::exception& e) {
  if (Application* app = Application::current()) {
    app->handle_exception(sender, e);
    return;
  }
  if (dynamic_cast<const base::Abort*>(&e)) return;
  MessageBoxA(GetActiveWindow(), e.what(), "Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace ui
