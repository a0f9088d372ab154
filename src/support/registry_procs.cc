#include "src/support/registry_procs.h"

#include <windows.h>

#include <cstdint>

#include "platform/base/errors.h"

namespace support {

namespace {

// Closes the key on every way out of ReadRegInteger.
class OpenKey {
 public:
  explicit OpenKey(HKEY key) : key_(key) {}
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() { RegCloseKey(key_); }
  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

}  // namespace

int ReadRegInteger(const std::string& key_path, const std::string& value_name, int default_value) {
  std::string subkey = key_path;
  if (!subkey.empty() && subkey.front() == '\\') subkey.erase(0, 1);

  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) {
    return default_value;
  }
  OpenKey key(raw);

  // Does the value exist at all? A missing value is no error.
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExA(key.get(), value_name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return default_value;
  }

  uint32_t data = 0;  // a shorter value leaves the upper bytes zero
  DWORD data_size = sizeof data;
  LONG rc = RegQueryValueExA(key.get(), value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data),
                             &data_size);
  if (rc != ERROR_SUCCESS) throw base::Exception("Failed to get data for '" + value_name + "'");
  if (type != REG_DWORD) throw base::Exception("Invalid data type for '" + value_name + "'");
  return static_cast<int>(static_cast<int32_t>(data));
}

}  // namespace support
