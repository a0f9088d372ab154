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
  }
  bool valid() const { return read_end_ != nullptr; }
  HANDLE write_end() const { return write_end_; }

  // Once the child holds its copy: the reading ends when the child exits.
  void start_reading() {
    close_write_end();
    reader_ = std::thread([this] {
      char buffer[512];
      DWORD n = 0;
      while (ReadFile(read_end_, buffer, sizeof buffer, &n, nullptr) && n > 0) text_.append(buffer, n);
    });
  }
  // Everything the child wrote; waits for its end of the pipe to close.
  const std::string& text() {
    if (reader_.joinable()) reader_.join();
    return text_;
  }

 private:
  void close_write_end() {
    if (write_end_) CloseHandle(write_end_);
    write_end_ = nullptr;
  }
  HANDLE read_end_ = nullptr;
  HANDLE write_end_ = nullptr;
  std::thread reader_;
  std::string text_;
};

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
  output.start_reading();

  uitest::Driver d;
  HWND window = nullptr;
  for (int waited = 0; waited < 30000 && !window; waited += 100) {
    window = FindLossWindow(pi.dwProcessId);
    if (!window) Sleep(100);
  }
  if (!window) TerminateProcess(pi.hProcess, 9);  // so that its output ends
  ASSERT_NE(window, nullptr) << "host.exe showed no loss window; it wrote:\n" << output.text();
  Sleep(300);
  SaveScreenshot(window, std::string(VZ_SCREENSHOT_DIR) + "/host_opened.bmp");
  d.key(VK_INSERT);
  d.type("Huur kantoor");
  d.key(VK_TAB);
  d.type("5000");
  SaveScreenshot(window, std::string(VZ_SCREENSHOT_DIR) + "/host_line_typed.bmp");
  d.key(VK_F12);

  DWORD waited = WaitForSingleObject(pi.hProcess, 30000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 9);
  DWORD exit_code = 99;
  GetExitCodeProcess(pi.hProcess, &exit_code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  const std::string& report = output.text();
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "host.exe did not return after F12; it wrote:\n" << report;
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
