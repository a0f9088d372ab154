#include "src/support/calculator_launcher.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/base/errors.h"
#include "tests/win/support/scratch_folder.h"

namespace {

using support_test::CopyStandIn;
using support_test::IsTopMost;
using support_test::ScratchFolder;
using support_test::WaitUntil;
using support_test::WindowsOf;

// Each test works in a scratch folder that stands in for the Windows folder
// ("Win Dir", with a space), collects the launch errors and closes every
// stand-in calculator that it started.
class CalculatorLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!support_test::CanCreateWindows()) GTEST_SKIP() << "no display: windows cannot be made";
    ASSERT_TRUE(WindowsOf("SciCalc", "").empty()) << "a calculator is open before the test";
    windows_ = scratch_.Make("Win Dir");
    support::SetLaunchErrorReporter([this](const std::string& text) { errors_.push_back(text); });
    GetCurrentDirectoryA(MAX_PATH, saved_cwd_);
  }
  void TearDown() override {
    SetCurrentDirectoryA(saved_cwd_);
    support::SetLaunchErrorReporter(nullptr);
    support_test::EndProcessesUnder(scratch_.path());
  }
  support::WindowsFolderProvider Folder() {
    return [this] {
      ++folder_asked_;
      return windows_;
    };
  }
  std::vector<HWND> OurCalculators() { return WindowsOf("SciCalc", scratch_.path()); }

  ScratchFolder scratch_;
  std::string windows_;
  std::vector<std::string> errors_;
  int folder_asked_ = 0;
  char saved_cwd_[MAX_PATH] = {};
};

// Only System32 holds a calculator: exactly one starts, and it is top-most.
// A decoy "Win.exe" beside the folder would start instead if the path were
// passed unquoted.
TEST_F(CalculatorLauncherTest, CalculatorInSystemFolderOnlyStartsOnceTopMost) {
  scratch_.Make("Win Dir\\System32");
  CopyStandIn("Calc.exe", windows_ + "\\System32\\Calc.exe");
  CopyStandIn("Calc.exe", scratch_.path() + "\\Win.exe");

  support::StartCalculator("Calculator", Folder());

  ASSERT_TRUE(WaitUntil([&] { return !OurCalculators().empty(); }));
  std::vector<HWND> started = OurCalculators();
  ASSERT_EQ(started.size(), 1u);
  char title[MAX_PATH] = {};
  GetWindowTextA(started[0], title, MAX_PATH);
  EXPECT_STREQ(title, (windows_ + "\\System32\\Calc.exe").c_str());
  EXPECT_TRUE(IsTopMost(started[0]));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CalculatorLauncherTest, CalculatorInBothFoldersStartsTwo) {
  scratch_.Make("Win Dir\\System32");
  CopyStandIn("Calc.exe", windows_ + "\\Calc.exe");
  CopyStandIn("Calc.exe", windows_ + "\\System32\\Calc.exe");

  support::StartCalculator("Calculator", Folder());

  ASSERT_TRUE(WaitUntil([&] { return OurCalculators().size() == 2; }));
  bool any_top_most = false;
  for (HWND hwnd : OurCalculators()) any_top_most = any_top_most || IsTopMost(hwnd);
  EXPECT_TRUE(any_top_most);
  EXPECT_TRUE(errors_.empty());
}

// Absent programs are not reported; the folder is asked once per press.
TEST_F(CalculatorLauncherTest, NoCalculatorAnywhereIsNotReported) {
  support::StartCalculator("Calculator", Folder());
  EXPECT_EQ(folder_asked_, 1);
  EXPECT_TRUE(OurCalculators().empty());
  EXPECT_TRUE(errors_.empty());
}

// The euro calculator comes from the current directory, not the program's;
// an open Windows calculator is made top-most on the way.
TEST_F(CalculatorLauncherTest, EuroCalculatorStartsFromCurrentDirectoryAndLiftsOpenCalculator) {
  std::string open_calc = scratch_.path() + "\\Calc.exe";
  CopyStandIn("Calc.exe", open_calc);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessA(open_calc.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  WaitForInputIdle(pi.hProcess, 10000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(WaitUntil([&] { return OurCalculators().size() == 1; }));
  ASSERT_FALSE(IsTopMost(OurCalculators()[0]));

  std::string euro = scratch_.Make("Euro Map");
  CopyStandIn("Calculator.exe", euro + "\\Calculator.exe");
  ASSERT_TRUE(SetCurrentDirectoryA(euro.c_str()));

  support::StartCalculator("VezuVedo", Folder());

  EXPECT_EQ(folder_asked_, 0);  // the Windows folder plays no part
  EXPECT_TRUE(IsTopMost(OurCalculators()[0]));
  std::string marker = euro + "\\Calculator.started";
  ASSERT_TRUE(WaitUntil([&] { return !support_test::ReadFile(marker).empty(); }));
  EXPECT_EQ(support_test::ReadFile(marker), euro + "\n");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CalculatorLauncherTest, NamesAreComparedExactly) {
  CopyStandIn("Calc.exe", windows_ + "\\Calc.exe");
  std::string euro = scratch_.Make("Euro Map");
  CopyStandIn("Calculator.exe", euro + "\\Calculator.exe");
  ASSERT_TRUE(SetCurrentDirectoryA(euro.c_str()));

  for (const char* name : {"calculator", "CALCULATOR", "vezuvedo", "Calculator ", ""}) {
    support::StartCalculator(name, Folder());
  }
  // WinExec and the shell create their process before they return, so a
  // wrong start would show here already.
  EXPECT_EQ(folder_asked_, 0);
  EXPECT_EQ(support_test::ProcessesOf(windows_ + "\\Calc.exe"), 0);
  EXPECT_EQ(support_test::ProcessesOf(euro + "\\Calculator.exe"), 0);
  EXPECT_TRUE(errors_.empty());

  support::StartCalculator("VezuVedo", Folder());  // the same folder does start it
  EXPECT_EQ(support_test::ProcessesOf(euro + "\\Calculator.exe"), 1);
}

TEST(WindowsFolderTest, IsWhatWindowsReports) {
  char expected[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryA(expected, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::string folder = support::WindowsFolder();
  EXPECT_EQ(folder, expected);
  EXPECT_NE(folder.back(), '\\');
}

// Needs no window: the failure comes before anything starts.
TEST(CalculatorLauncherErrorTest, ErrorOnTheWayIsShownAndNotPassedOn) {
  std::vector<std::string> errors;
  support::SetLaunchErrorReporter([&](const std::string& text) { errors.push_back(text); });
  const support::WindowsFolderProvider failing_folders[] = {
      [] () -> std::string { throw base::Exception("geen map"); },
      [] () -> std::string { throw std::runtime_error("no folder"); },
  };
  for (const auto& failing : failing_folders) {
    errors.clear();
    EXPECT_NO_THROW(support::StartCalculator("Calculator", failing));
    EXPECT_EQ(errors, std::vector<std::string>{"Fout bij uitvoeren"});
  }
  support::SetLaunchErrorReporter(nullptr);
}

}  // namespace
