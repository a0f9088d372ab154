// The host's table files during and after a call. While the window is shown
// the library keeps the tables it opened open, also across a declarant
// switch; once GetVerliezen returns it holds none of the files, so the host
// can open them exclusively, replace or delete them before the next call.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/speed_button.h"
#include "src/entry/call_state.h"
#include "src/window/hoofd.h"
#include "tests/win/window/window_fixture.h"

namespace windowtest {
namespace {

// Whether this process can open the file with no sharing at all, as a
// program that replaces a table would.
bool OpensExclusively(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  return files;
}

class FilesReleasedTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    AddBelastingplichtige(7, "Dhr. A. Jansen", "Mevr. B. Jansen", "J");
    AddLoss(7, "Eigen verlies", 1000, "1");
    AddLoss(7, "Partner verlies", 400, "2");
    AddTotal("B_Totalen", 7, std::nullopt);
    AddTotal("P_Totalen", 7, std::nullopt);
  }
};

TEST_F(FilesReleasedTest, TablesStayOpenDuringTheCallAndAreFreeAfterIt) {
  const std::string losses = dir() + "\\Verliezen.db";
  bool held_before_switch = false, held_after_switch = false, switched = false;
  Call({}, [&](uitest::Driver& d) {
    held_before_switch = !OpensExclusively(losses);
    HWND partner = nullptr;
    OnWindow(d, [&](TFrm_Hoofd& w) { partner = w.SpeedButtonWisselVrouw->handle(); });
    d.click(partner, 20, 20);
    // The click reaches the window through the system's input queue; under
    // load that takes longer than the driver's settling, so wait for the
    // switch itself before looking at the files.
    switched = d.wait_until([] { return entry::call_state().declarant == 2; }, 10000);
    OnWindow(d, [&](TFrm_Hoofd&) { held_after_switch = !OpensExclusively(losses); });
  });
  ASSERT_TRUE(switched) << "the partner button's click switched to the partner";
  EXPECT_TRUE(held_before_switch) << "the window's tables are open while it is shown";
  EXPECT_TRUE(held_after_switch) << "and still after a declarant switch";
  EXPECT_EQ(StoredTotal("B_Totalen", 7), 1000.0) << "the switch stored the total";
  const std::vector<std::string> files = FilesIn(dir());
  ASSERT_FALSE(files.empty());
  for (const std::string& f : files) EXPECT_TRUE(OpensExclusively(f)) << f << " is still held after the call";
}

}  // namespace
}  // namespace windowtest
