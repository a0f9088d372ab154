#include "src/support/help_launcher.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "tests/win/support/help_association.h"
#include "tests/win/support/scratch_folder.h"

namespace {

using support_test::HelpViewerAssociation;
using support_test::ProcessesOf;
using support_test::ReadFile;
using support_test::ProgramFolderOfTest;
using support_test::ScratchFolder;
using support_test::WaitUntil;

// The launcher hands the help file to the shell with the verb "Open"; the
// shell starts the program that the .chm association names for that verb,
// with the file as its argument. The association points at a stand-in
// viewer that notes the argument it got in help_opened.txt beside itself
// (Wine reads file associations from the machine's classes). The current
// folder holds a decoy "Zentra.chm": only the file beside the program counts.
class HelpLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    help_ = ProgramFolderOfTest() + "Zentra.chm";
    log_ = ProgramFolderOfTest() + "help_opened.txt";
    viewer_ = ProgramFolderOfTest() + "support_standin_help_viewer.exe";
    DeleteFileA(help_.c_str());
    DeleteFileA(log_.c_str());
    association_ = std::make_unique<HelpViewerAssociation>("VzSupportTestHelpFile", viewer_);
    GetCurrentDirectoryA(MAX_PATH, saved_cwd_);
    decoy_ = scratch_.path() + "\\Zentra.chm";
    CloseHandle(CreateFileA(decoy_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    SetCurrentDirectoryA(scratch_.path().c_str());
  }
  void TearDown() override {
    SetCurrentDirectoryA(saved_cwd_);
    association_.reset();
    DeleteFileA(help_.c_str());
    DeleteFileA(log_.c_str());
  }

  ScratchFolder scratch_;
  std::unique_ptr<HelpViewerAssociation> association_;
  std::string help_, log_, viewer_, decoy_;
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
