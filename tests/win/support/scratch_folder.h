#pragma once
// Helpers of the launcher tests: scratch folders, the stand-in programs and
// the windows they open.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace support_test {

// A new empty folder below the temp folder, removed with all it holds.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  // Creates folder `relative` (one level or more) inside and returns its path.
  std::string Make(const std::string& relative) const;

 private:
  std::string path_;
};

// Copies a stand-in program that lies beside the test program ("Calc.exe",
// "Calculator.exe") to `destination` (a full file path).
void CopyStandIn(const std::string& name, const std::string& destination);

// Top-level windows of `window_class` whose title starts with `title_prefix`.
std::vector<HWND> WindowsOf(const std::string& window_class, const std::string& title_prefix);

bool IsTopMost(HWND hwnd);

// Whether this process can make a top-level window at all (Wine without a
// display cannot).
bool CanCreateWindows();

// How many running processes were started from the program file `path`.
int ProcessesOf(const std::string& path);

// Ends every process started from a program file below `folder` and waits
// until each has gone, so no stand-in outlives its test.
void EndProcessesUnder(const std::string& folder);

// Polls `done` until it holds or about ten seconds have passed; returns it.
bool WaitUntil(const std::function<bool()>& done);

std::string ReadFile(const std::string& path);

}  // namespace support_test
