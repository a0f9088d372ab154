#pragma once
// Starts a calculator beside the loss window.
#include <functional>
#include <string>

namespace support {

// The text shown when starting a calculator fails.
inline constexpr const char* LaunchErrorText = "Fout bij uitvoeren";

// Shows a launch error to the user. Without one set (or after setting an
// empty one) the application's standard error dialog shows it: error icon,
// one OK button. Tests set their own to see what would be shown.
using LaunchErrorReporter = std::function<void(const std::string& text)>;
void SetLaunchErrorReporter(LaunchErrorReporter reporter);

// Where the calculator looks for the Windows directory. The real one is
// WindowsFolder; tests pass a folder of their own.
using WindowsFolderProvider = std::function<std::string()>;

// Starts the calculator with this name (compared exactly, letter case
// included):
//  - "Calculator": runs <Windows folder>\Calc.exe and then
//    <Windows folder>\System32\Calc.exe, each with WinExec and SW_SHOWNORMAL,
//    so the one that exists starts (and both when both do); results are not
//    examined;
//  - for every name: a top-level window of class "SciCalc" (a Windows
//    calculator, newly started or already open) is made top-most without
//    moving, sizing or activating it;
//  - "VezuVedo": the shell opens <current directory>\Calculator.exe, the
//    euro calculator.
// Any error on the way is caught and shown as "Fout bij uitvoeren" through the
// launch error reporter; nothing escapes to the caller.
void StartCalculator(const std::string& name);
void StartCalculator(const std::string& name, const WindowsFolderProvider& windows_folder);

// The Windows directory as Windows reports it (no trailing backslash unless it
// is a drive's root). Asks with room for 199 characters first and with the
// room Windows names when that is too little. Throws base::Exception when
// Windows cannot report it.
std::string WindowsFolder();

}  // namespace support
