// F1 opens the host's help file, "Zentra.chm" beside the host's program,
// whichever control has the focus. The shell's association for .chm points
// at a stand-in viewer for the test, which notes what it was asked to open;
// Wine reads file associations from the machine's classes, so the test
// points the machine's .chm there and puts the old association back after.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "src/window/hoofd.h"
#include "tests/win/window/window_fixture.h"

namespace windowtest {
namespace {

std::string ProgramFolder() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string s = self;
  return s.substr(0, s.find_last_of('\\') + 1);
}

std::string GetDefault(const std::string& key) {
  char value[256] = {};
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

class HelpTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetWindowInfo(800, 600, 20);
    AddBelastingplichtige(7, "Dhr. A. Jansen", "", "N");
    help_ = ProgramFolder() + "Zentra.chm";
    log_ = ProgramFolder() + "help_opened.txt";
    std::ofstream(help_) << "help";
    DeleteFileA(log_.c_str());
    std::string viewer = ProgramFolder() + "window_standin_help_viewer.exe";
    old_association_ = GetDefault("Software\\Classes\\.chm");
    SetDefault("Software\\Classes\\.chm", "VzTestHelpFile");
    SetDefault("Software\\Classes\\VzTestHelpFile\\shell\\open\\command", "\"" + viewer + "\" \"%1\"");
  }
  void TearDown() override {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Classes\\VzTestHelpFile");
    if (old_association_.empty())
      RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Classes\\.chm");
    else
      SetDefault("Software\\Classes\\.chm", old_association_);
    DeleteFileA(help_.c_str());
    DeleteFileA(log_.c_str());
    WindowTest::TearDown();
  }

  int Openings() {
    std::ifstream in(log_);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
      if (line.find("Zentra.chm") != std::string::npos) ++n;
    return n;
  }

  // The started viewer may take the foreground, as a real one would; the
  // user then comes back to the loss window before pressing the next key.
  void BackToTheWindow(uitest::Driver& d) {
    HWND window = nullptr;
    OnWindow(d, [&](TFrm_Hoofd& w) {
      window = w.handle();
      SetForegroundWindow(window);
    });
    EXPECT_TRUE(d.wait_until([&] { return GetForegroundWindow() == window; }, 15000));
  }

  std::string help_, log_, old_association_;
};

TEST_F(HelpTest, F1OpensTheHelpFileFromTheGridAndFromTheOverview) {
  Call({}, [&](uitest::Driver& d) {
    d.key(VK_F1);
    EXPECT_TRUE(d.wait_until([&] { return Openings() == 1; }, 15000));
    BackToTheWindow(d);
    d.key(VK_NEXT);
    d.key(VK_F1);
    EXPECT_TRUE(d.wait_until([&] { return Openings() == 2; }, 15000));
    BackToTheWindow(d);
    d.key(VK_F12);
  });
}

}  // namespace
}  // namespace windowtest
