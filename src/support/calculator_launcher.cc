#include "src/support/calculator_launcher.h"

#include <windows.h>
#include <shellapi.h>

#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/ui/dialogs.h"
#include "src/support/launch_paths.h"

namespace support {

namespace {

LaunchErrorReporter& Reporter() {
  static LaunchErrorReporter reporter;
  return reporter;
}

void ReportLaunchError() {
  const LaunchErrorReporter& reporter = Reporter();
  if (reporter) {
    reporter(LaunchErrorText);
  } else {
    ui::message_dialog(LaunchErrorText, ui::DialogType::error);
  }
}

std::string CurrentDirectory() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) throw base::Exception("De huidige map is niet op te vragen");
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(n + 1);
  }
}

void RunProgram(const std::string& path) {
  // WinExec takes a command line: quoted, a folder with spaces still names the
  // program instead of a shorter one. The result is not examined on purpose:
  // the calculator lies in only one of the two folders on most systems.
  std::string command = QuotedCommand(path);
  WinExec(command.c_str(), SW_SHOWNORMAL);
}

void StartWindowsCalculator(const WindowsFolderProvider& windows_folder) {
  std::string folder = windows_folder();
  RunProgram(JoinPath(folder, "Calc.exe"));
  RunProgram(JoinPath(folder, "System32\\Calc.exe"));
}

void MakeWindowsCalculatorTopMost() {
  HWND calculator = FindWindowA("SciCalc", nullptr);
  if (calculator != nullptr) {
    SetWindowPos(calculator, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void StartEuroCalculator() {
  std::string path = JoinPath(CurrentDirectory(), "Calculator.exe");
  ShellExecuteA(nullptr, "Open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

void SetLaunchErrorReporter(LaunchErrorReporter reporter) { Reporter() = std::move(reporter); }

void StartCalculator(const std::string& name) { StartCalculator(name, WindowsFolder); }

void StartCalculator(const std::string& name, const WindowsFolderProvider& windows_folder) {
  try {
    if (name == "Calculator") StartWindowsCalculator(windows_folder);
    MakeWindowsCalculatorTopMost();
    if (name == "VezuVedo") StartEuroCalculator();
  } catch (...) {
    // Nothing may leave a command handler: the user sees the failure and the
    // window carries on.
    try {
      ReportLaunchError();
    } catch (...) {
      // Not even a failing error display.
    }
  }
}

std::string WindowsFolder() {
  std::vector<char> buffer(199);
  for (;;) {
    UINT n = GetWindowsDirectoryA(buffer.data(), static_cast<UINT>(buffer.size()));
    if (n == 0) throw base::Exception("De Windows-map is niet op te vragen");
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(n);  // n counts the terminating zero when the room was too small
  }
}

}  // namespace support
