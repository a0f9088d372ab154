#include "platform/ui/registry.h"

namespace ui {

Registry::Registry(HKEY root, bool read_only) : root_(root), read_only_(read_only) {}

Registry::~Registry() { close_key(); }

void Registry::set_root_key(HKEY root) {
  close_key();
  root_ = root;
}

bool Registry::open_key(const std::string& path, bool can_create) {
  bool absolute = !path.empty() && path[0] == '\\';
  std::string sub = absolute ? path.substr(1) : path;
  HKEY base_key = (absolute || !key_) ? root_ : key_;
  REGSAM access = read_only_ ? KEY_READ : KEY_ALL_ACCESS;
  HKEY opened = nullptr;
  LONG rc;
  if (can_create)
    rc = RegCreateKeyExA(base_key, sub.c_str(), 0, nullptr, 0, access, nullptr, &opened, nullptr);
  else
    rc = RegOpenKeyExA(base_key, sub.c_str(), 0, access, &opened);
  if (rc != ERROR_SUCCESS) return false;
  close_key();
  key_ = opened;
  return true;
}

bool Registry::value_exists(const std::string& name) const {
  if (!key_) return false;
  return RegQueryValueExA(key_, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

int Registry::read_integer(const std::string& name) const {
  DWORD type = 0, value = 0, size = sizeof value;
  LONG rc = key_ ? RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size)
                 : ERROR_INVALID_HANDLE;
  if (rc != ERROR_SUCCESS) throw RegistryError("Failed to get data for '" + name + "'");
  if (type != REG_DWORD) throw RegistryError("Invalid data type for '" + name + "'");
  return static_cast<int>(value);
}

void Registry::close_key() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

}  // namespace ui
