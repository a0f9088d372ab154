#include "platform/engine/alias.h"

#include <map>
#include <mutex>

#include "platform/engine/names.h"
#include "platform/os/file_system.h"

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
  // The user's settings: the registry on Windows, none elsewhere.
  return os::user_setting("Software\\Zentra\\Database\\Aliases", name);
}

}  // namespace engine
