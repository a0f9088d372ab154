#include "src/support/help_launcher.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// No "Zentra.chm" lies beside the test program: opening the help returns
// at once (a dialog would hold it up) and throws nothing.
TEST(HelpLauncherTest, MissingHelpFileIsNotReported) {
  char program[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string help = program;
  help = help.substr(0, help.find_last_of('\\') + 1) + "Zentra.chm";
  ASSERT_EQ(GetFileAttributesA(help.c_str()), INVALID_FILE_ATTRIBUTES);

  EXPECT_NO_THROW(support::OpenHelpFile());
}

}  // namespace
