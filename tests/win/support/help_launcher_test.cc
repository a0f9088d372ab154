#include "src/support/help_launcher.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/win/support/scratch_folder.h"

namespace {

using support_test::ProcessesOf;
using support_test::ReadFile;
using support_test::ScratchFolder;
using support_test::WaitUntil;

std::string ProgramFolder() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string s = self;
  return s.substr(0, s.find_last_of('\\') + 1);
}

std::string GetDefault(const std::string& key) {
  char value[512] = {};
  LONG size = sizeof value;
  if (RegQueryValueA(HKEY_LOCAL_MACHINE, key.c_str(), value, &size) != ERROR_SUCCESS) return {};
  return value;
}

void SetDefault(const std::string& key, const std::string& value) {
  HKEY h;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(h);
}

// The launcher hands the help file to the shell with the verb "Open"; the
// shell starts the program that the .chm association names for that verb,
// with the file as its argument. The association points at a stand-in
// viewer that notes the argument it got in help_opened.txt beside itself
// (Wine reads file associations from the machine's classes). The current
// folder holds a decoy "Zentra.chm": only the file beside the program counts.
class HelpLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    help_ = ProgramFolder() + "Zentra.chm";
    log_ = ProgramFolder() + "help_opened.txt";
    viewer_ = ProgramFolder() + "support_standin_help_viewer.exe";
    DeleteFileA(help_.c_str());
    DeleteFileA(log_.c_str());
    old_association_ = GetDefault("Software\\Classes\\.chm");
    SetDefault("Software\\Classes\\.chm", "VzSupportTestHelpFile");
    SetDefault("Software\\Classes\\VzSupportTestHelpFile\\shell\\open\\command", "\"" + viewer_ + "\" \"%1\"");
    GetCurrentDirectoryA(MAX_PATH, saved_cwd_);
    decoy_ = scratch_.path() + "\\Zentra.chm";
    CloseHandle(CreateFileA(decoy_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    SetCurrentDirectoryA(scratch_.path().c_str());
  }
  void TearDown() override {
    SetCurrentDirectoryA(saved_cwd_);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Classes\\VzSupportTestHelpFile");
    if (old_association_.empty())
      RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Classes\\.chm");
    else
      SetDefault("Software\\Classes\\.chm", old_association_);
    DeleteFileA(help_.c_str());
    DeleteFileA(log_.c_str());
  }

  ScratchFolder scratch_;
  std::string help_, log_, viewer_, decoy_, old_association_;
  char saved_cwd_[MAX_PATH] = {};
};

TEST_F(HelpLauncherTest, HelpFileBesideTheProgramGoesToTheViewerOfItsOpenVerb) {
  CloseHandle(CreateFileA(help_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  support::OpenHelpFile();
  ASSERT_TRUE(WaitUntil([&] { return !ReadFile(log_).empty(); })) << "the viewer was not started";
  EXPECT_EQ(ReadFile(log_), help_ + "\r\n");  // one start, one line
}

// Without "Zentra.chm" beside the program the call returns at once (a dialog
// would hold it up) and starts nothing, the decoy in the current folder
// included. Had the shell started the viewer, it would run still or have
// noted its file by the time the call returns.
TEST_F(HelpLauncherTest, MissingHelpFileStartsNothing) {
  ASSERT_EQ(GetFileAttributesA(help_.c_str()), INVALID_FILE_ATTRIBUTES);
  support::OpenHelpFile();
  EXPECT_EQ(ProcessesOf(viewer_), 0);
  EXPECT_EQ(GetFileAttributesA(log_.c_str()), INVALID_FILE_ATTRIBUTES) << ReadFile(log_);
}

}  // namespace
