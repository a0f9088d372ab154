#include "src/support/help_launcher.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "src/support/launch_paths.h"

namespace support {

namespace {

// Full path of the process's program file; grows the buffer for long paths.
std::string ProgramFile() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

void OpenHelpFile() {
  std::string program = ProgramFile();
  if (program.empty()) return;
  std::string help = HelpFilePathFor(program);
  ShellExecuteA(nullptr, "Open", help.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace support
