// host.exe with the real Verliezen.dll on a seeded database: a line typed into
// the grid and F12 end up in Verliezen.db with the call's ID and declarant,
// and their sum in the declarant's totals table, where the host reads it.
#include <gtest/gtest.h>

#include <string>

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
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << command;

  uitest::Driver d;
  HWND window = nullptr;
  for (int waited = 0; waited < 30000 && !window; waited += 100) {
    window = FindLossWindow(pi.dwProcessId);
    if (!window) Sleep(100);
  }
  ASSERT_NE(window, nullptr) << "host.exe showed no loss window";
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
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "host.exe did not return after F12";
  EXPECT_EQ(exit_code, 0u);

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
