// host.exe with the real Verliezen.dll on a seeded database: a line typed into
// the grid and F12 end up in Verliezen.db with the call's ID and declarant,
// and their sum in the declarant's totals table, where the host reads it.
// The seeded totals rows get NR 1 while their ID is 7, so a report that looked
// the row up by the NR key instead of by ID would print "<none>".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tests/win/window/window_fixture.h"

namespace windowtest {
namespace {

struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK MatchLossWindow(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  char title[128] = {};
  GetWindowTextA(h, title, sizeof title);
  if (pid == s->process && IsWindowVisible(h) && std::string(title) == "Nog te verrekenen verliezen uit box I") {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

HWND FindLossWindow(DWORD process) {
  Search s{process, nullptr};
  EnumWindows(&MatchLossWindow, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// The standard output of a child process, read on a thread of its own so a
// child that writes a lot never stalls on a full pipe.
//
// Reading stops once the child has ended and everything it wrote has been
// read, not at the end of the pipe: a process the child starts may hold a
// copy of the write end for as long as it lives. Under Wine that happens
// when host.exe is the one to start the desktop process (explorer.exe
// /desktop), which takes the starter's standard error with it.
class OutputPipe {
 public:
  OutputPipe() {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    if (!CreatePipe(&read_end_, &write_end_, &sa, 0)) read_end_ = write_end_ = nullptr;
    if (read_end_) SetHandleInformation(read_end_, HANDLE_FLAG_INHERIT, 0);
  }
  ~OutputPipe() {
    close_write_end();
    if (reader_.joinable()) reader_.join();
    if (read_end_) CloseHandle(read_end_);
    if (child_) CloseHandle(child_);
  }
  bool valid() const { return read_end_ != nullptr; }
  HANDLE write_end() const { return write_end_; }

  // Once the child holds its copy: the reading ends when the child has
  // ended and the pipe is empty.
  void start_reading(HANDLE child) {
    close_write_end();
    DuplicateHandle(GetCurrentProcess(), child, GetCurrentProcess(), &child_, SYNCHRONIZE, FALSE, 0);
    reader_ = std::thread([this] { read_until_child_ended(); });
  }
  // Everything the child wrote; waits for the child to end.
  const std::string& text() {
    if (reader_.joinable()) reader_.join();
    return text_;
  }

 private:
  void read_until_child_ended() {
    char buffer[512];
    for (;;) {
      // Looked at before the pipe: whatever the child wrote before it ended
      // is in the pipe by then.
      const bool ended = !child_ || WaitForSingleObject(child_, 0) != WAIT_TIMEOUT;
      DWORD available = 0;
      if (!PeekNamedPipe(read_end_, nullptr, 0, nullptr, &available, nullptr)) return;  // no writer left
      if (available == 0) {
        if (ended) return;
        Sleep(10);
        continue;
      }
      DWORD n = 0;
      if (!ReadFile(read_end_, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr) || n == 0) return;
      text_.append(buffer, n);
    }
  }
  void close_write_end() {
    if (write_end_) CloseHandle(write_end_);
    write_end_ = nullptr;
  }
  HANDLE read_end_ = nullptr;
  HANDLE write_end_ = nullptr;
  HANDLE child_ = nullptr;
  std::thread reader_;
  std::string text_;
};

// Has the host's thread handle what it was sent and posted so far and
// paint the window, so that a screenshot shows it drawn. The time-outs only
// keep a hung host from hanging the test.
void LetHostPaint(HWND window) {
  DWORD_PTR result = 0;
  // The second message is only taken once what was posted before the first
  // one has been handled.
  for (int round = 0; round < 2; ++round) SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// Whether keys sent now reach the loss window: it is the foreground window
// and its thread has the keyboard focus on the window or one of its
// controls. Being visible is not enough; the activation comes after.
bool ReadyForKeys(HWND window) {
  if (GetForegroundWindow() != window) return false;
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return false;
  return info.hwndFocus == window || IsChild(window, info.hwndFocus);
}

BOOL CALLBACK AddWindowText(HWND h, LPARAM lp) {
  char text[256] = {};
  GetWindowTextA(h, text, sizeof text);
  if (text[0]) *reinterpret_cast<std::string*>(lp) += std::string(" \"") + text + "\"";
  return TRUE;
}

struct Listing {
  DWORD process;
  std::string text;
};

BOOL CALLBACK AddShownWindow(HWND h, LPARAM lp) {
  auto* l = reinterpret_cast<Listing*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid != l->process || !IsWindowVisible(h)) return TRUE;
  char title[256] = {};
  char cls[64] = {};
  GetWindowTextA(h, title, sizeof title);
  GetClassNameA(h, cls, sizeof cls);
  l->text += std::string("  ") + cls + " \"" + title + "\"" + (h == GetForegroundWindow() ? " (foreground)" : "");
  // A message box says what it is about in its child controls.
  if (std::string(cls) == "#32770") EnumChildWindows(h, &AddWindowText, reinterpret_cast<LPARAM>(&l->text));
  l->text += "\n";
  return TRUE;
}

// The child's shown windows and the foreground window, for a failure
// message: what it was showing when it did not go on (a message box, another
// window in front).
std::string ShownWindows(DWORD process) {
  Listing l{process, {}};
  EnumWindows(&AddShownWindow, reinterpret_cast<LPARAM>(&l));
  if (l.text.empty()) l.text = "  (none)\n";
  HWND foreground = GetForegroundWindow();
  DWORD owner = 0;
  GetWindowThreadProcessId(foreground, &owner);
  if (owner != process) {
    char title[256] = {};
    char cls[64] = {};
    GetWindowTextA(foreground, title, sizeof title);
    GetClassNameA(foreground, cls, sizeof cls);
    l.text += std::string("  foreground: ") + (foreground ? cls : "none") + " \"" + title + "\" of process " +
              std::to_string(owner) + "\n";
  }
  return l.text;
}

// The lines of a child's output, without their CR LF ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

class HostEndToEndTest : public WindowTest {};

TEST_F(HostEndToEndTest, ALineTypedInTheGridAndF12AreStoredWithTheirTotal) {
  SetWindowInfo(800, 600, 20);
  AddBelastingplichtige(7, "Dhr. A. Jansen", "Mevr. B. Jansen", "J");
  AddLoss(7, "Verlies 2001", 1000, "1");
  AddLoss(7, "Partner", 300, "2");
  AddTotal("B_Totalen", 7, 1000);
  AddTotal("P_Totalen", 7, 300);

  // This process asks for the desktop before host.exe starts, so that it is
  // the one to start Wine's desktop process and wait for it; host.exe then
  // finds the desktop up and starts none.
  GetDesktopWindow();

  std::string command = std::string("\"") + VZ_HOST_EXE + "\" --db \"" + dir() +
                        "\" --id 7 --declarant 1 --rect 20 20 820 620";
  OutputPipe output;
  ASSERT_TRUE(output.valid());
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = output.write_end();
  si.hStdError = output.write_end();
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
      << command;
  output.start_reading(pi.hProcess);

  uitest::Driver d;
  // The time-outs only keep a broken run from hanging.
  HWND window = nullptr;
  bool ready = false;
  for (int waited = 0; waited < 30000 && !ready; waited += 20) {
    if (!window) window = FindLossWindow(pi.dwProcessId);
    ready = window && ReadyForKeys(window);
    if (!ready) Sleep(20);
  }
  if (!ready) {
    std::string shown = ShownWindows(pi.dwProcessId);
    TerminateProcess(pi.hProcess, 9);  // so that its output ends
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    FAIL() << (window ? "the loss window did not get the keyboard focus" : "host.exe showed no loss window")
           << "; its windows:\n"
           << shown << "it wrote:\n"
           << output.text();
  }
  LetHostPaint(window);
  SaveScreenshot(window, std::string(VZ_SCREENSHOT_DIR) + "/host_opened.bmp");
  d.key(VK_INSERT);
  d.type("Huur kantoor");
  d.key(VK_TAB);
  d.type("5000");
  LetHostPaint(window);
  SaveScreenshot(window, std::string(VZ_SCREENSHOT_DIR) + "/host_line_typed.bmp");
  d.key(VK_F12);

  DWORD waited = WaitForSingleObject(pi.hProcess, 30000);
  std::string shown;
  if (waited != WAIT_OBJECT_0) {
    shown = ShownWindows(pi.dwProcessId);
    TerminateProcess(pi.hProcess, 9);
  }
  DWORD exit_code = 99;
  GetExitCodeProcess(pi.hProcess, &exit_code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  const std::string& report = output.text();
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "host.exe did not return after F12; its windows:\n"
                                   << shown << "it wrote:\n"
                                   << report;
  EXPECT_EQ(exit_code, 0u) << report;
  // What the host reads back after the call, found by ID through Index_Totalen.
  const std::vector<std::string> lines = Lines(report);
  for (const char* expected : {"LastDeclarant=1", "B_Totalen.VERLIEZEN=6000.00", "P_Totalen.VERLIEZEN=300.00"})
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), expected) != lines.end())
        << "no line " << expected << "; host.exe wrote:\n"
        << report;

  bool found = false;
  for (const Line& l : StoredLines()) {
    if (l.omschrijving != "Huur kantoor") continue;
    found = true;
    EXPECT_EQ(l.id, 7);
    EXPECT_EQ(l.aangever, "1");
    EXPECT_EQ(l.bedrag, 5000);
  }
  EXPECT_TRUE(found) << "the typed line is not in Verliezen.db";
  EXPECT_EQ(StoredTotal("B_Totalen", 7), 6000);
  EXPECT_EQ(StoredTotal("P_Totalen", 7), 300);
}

}  // namespace
}  // namespace windowtest
