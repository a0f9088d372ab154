// F1 opens the host's help file, "Zentra.chm" beside the host's program,
// whichever control has the focus. The shell's association for .chm points
// at a stand-in viewer for the test, which notes what it was asked to open;
// Wine reads file associations from the machine's classes, so the test
// points the machine's .chm there and puts the old association back after.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "src/window/hoofd.h"
#include "tests/win/support/help_association.h"
#include "tests/win/window/window_fixture.h"

namespace windowtest {
namespace {

class HelpTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetWindowInfo(800, 600, 20);
    AddBelastingplichtige(7, "Dhr. A. Jansen", "", "N");
    help_ = support_test::ProgramFolderOfTest() + "Zentra.chm";
    log_ = support_test::ProgramFolderOfTest() + "help_opened.txt";
    std::ofstream(help_) << "help";
    DeleteFileA(log_.c_str());
    std::string viewer = support_test::ProgramFolderOfTest() + "window_standin_help_viewer.exe";
    association_ = std::make_unique<support_test::HelpViewerAssociation>("VzTestHelpFile", viewer);
  }
  void TearDown() override {
    association_.reset();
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

  std::unique_ptr<support_test::HelpViewerAssociation> association_;
  std::string help_, log_;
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
