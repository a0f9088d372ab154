#include "platform/engine/alias.h"

#include <map>
#include <mutex>

#include "platform/engine/names.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace engine {
namespace {

std::mutex& table_lock() {
  static std::mutex m;
  return m;
}

std::map<std::string, std::string>& defined() {
  static std::map<std::string, std::string> aliases;
  return aliases;
}

#ifdef _WIN32
// The alias's directory from HKCU\Software\Zentra\Database\Aliases; read only.
std::optional<std::string> registry_alias(const std::string& name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Zentra\\Database\\Aliases", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  char buffer[1024];
  DWORD type = 0;
  DWORD size = sizeof(buffer) - 1;
  LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  buffer[size < sizeof(buffer) ? size : sizeof(buffer) - 1] = '\0';
  std::string value(buffer);
  if (value.empty()) return std::nullopt;
  return value;
}
#endif

}  // namespace

void define_alias(const std::string& name, const std::string& directory) {
  std::lock_guard<std::mutex> lock(table_lock());
  defined()[upper_name(name)] = directory;
}

void forget_alias(const std::string& name) {
  std::lock_guard<std::mutex> lock(table_lock());
  defined().erase(upper_name(name));
}

std::optional<std::string> resolve_alias(const std::string& name) {
  if (name.empty()) return std::nullopt;
  {
    std::lock_guard<std::mutex> lock(table_lock());
    auto it = defined().find(upper_name(name));
    if (it != defined().end()) return it->second;
  }
#ifdef _WIN32
  return registry_alias(name);
#else
  return std::nullopt;
#endif
}

}  // namespace engine
