#include "tests/win/support/help_association.h"

#include <windows.h>

#include <stdexcept>

namespace support_test {

namespace {

std::string GetDefault(const std::string& key) {
  char value[512] = {};
  LONG size = sizeof value;
  if (RegQueryValueA(HKEY_LOCAL_MACHINE, key.c_str(), value, &size) != ERROR_SUCCESS) return {};
  return value;
}

void SetDefault(const std::string& key, const std::string& value) {
  HKEY h;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    throw std::runtime_error("cannot write HKLM\\" + key);
  RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(h);
}

}  // namespace

std::string ProgramFolderOfTest() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string s = self;
  return s.substr(0, s.find_last_of('\\') + 1);
}

HelpViewerAssociation::HelpViewerAssociation(const std::string& class_name, const std::string& viewer)
    : class_name_(class_name), old_association_(GetDefault("Software\\Classes\\.chm")) {
  SetDefault("Software\\Classes\\.chm", class_name_);
  SetDefault("Software\\Classes\\" + class_name_ + "\\shell\\open\\command", "\"" + viewer + "\" \"%1\"");
}

HelpViewerAssociation::~HelpViewerAssociation() {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, ("Software\\Classes\\" + class_name_).c_str());
  if (old_association_.empty()) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Classes\\.chm");
  } else {
    try {
      SetDefault("Software\\Classes\\.chm", old_association_);
    } catch (...) {
      // A destructor cannot report it; the next test sets its own association.
    }
  }
}

}  // namespace support_test
