#include "src/support/launch_paths.h"

#include <gtest/gtest.h>

namespace {

using support::HelpFilePathFor;
using support::JoinPath;
using support::QuotedCommand;

// The help file lies beside the host's program file, whatever the folder.
TEST(LaunchPathsTest, HelpFileBesideTheProgramFile) {
  struct Case { const char* program; const char* help; };
  const Case cases[] = {
      {"C:\\Zentra\\Z2009\\Zentra.exe", "C:\\Zentra\\Z2009\\Zentra.chm"},
      {"C:\\Program Files\\Zentra 2009\\host.exe", "C:\\Program Files\\Zentra 2009\\Zentra.chm"},
      {"C:\\host.exe", "C:\\Zentra.chm"},
      {"C:host.exe", "C:Zentra.chm"},
      {"\\\\server\\share\\host.exe", "\\\\server\\share\\Zentra.chm"},
      {"host.exe", "Zentra.chm"},
  };
  for (const Case& c : cases) EXPECT_EQ(HelpFilePathFor(c.program), c.help) << c.program;
}

TEST(LaunchPathsTest, JoinPutsExactlyOneBackslashBetween) {
  EXPECT_EQ(JoinPath("C:\\WINDOWS", "Calc.exe"), "C:\\WINDOWS\\Calc.exe");
  EXPECT_EQ(JoinPath("C:\\WINDOWS", "System32\\Calc.exe"), "C:\\WINDOWS\\System32\\Calc.exe");
  EXPECT_EQ(JoinPath("D:\\", "Calc.exe"), "D:\\Calc.exe");
  EXPECT_EQ(JoinPath("", "Calc.exe"), "Calc.exe");
}

// Unquoted, "C:\My Windows\Calc.exe" would start "C:\My" if that existed.
TEST(LaunchPathsTest, CommandLineQuotesThePath) {
  EXPECT_EQ(QuotedCommand("C:\\My Windows\\Calc.exe"), "\"C:\\My Windows\\Calc.exe\"");
}

}  // namespace
