#include "host/alias_registry.h"

#include <windows.h>

#include <stdexcept>

namespace host {

void write_alias(const std::string& alias, const std::string& directory) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, kAliasesKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr);
  if (rc != ERROR_SUCCESS)
    throw std::runtime_error(std::string("cannot open HKCU\\") + kAliasesKey + " (error " +
                             std::to_string(rc) + ")");
  rc = RegSetValueExA(key, alias.c_str(), 0, REG_SZ,
                      reinterpret_cast<const BYTE*>(directory.c_str()),
                      static_cast<DWORD>(directory.size() + 1));
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS)
    throw std::runtime_error("cannot write alias " + alias + " under HKCU\\" + kAliasesKey +
                             " (error " + std::to_string(rc) + ")");
}

}  // namespace host
