#pragma once
// A fresh alias directory with the host's four tables, the library started
// as a load starts it (application object and DataModule1), and a way to run
// one whole GetVerliezen call while a script on a second thread drives the
// window with real input.
//
// The script runs once the call's window is shown. Anything it reads or
// changes of the window goes through Driver::on_ui, on the window's thread.
// When the script ends, a window that is still open is closed, and any
// message box left standing is answered and recorded in stray_boxes(), so a
// broken test fails instead of hanging.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/win.h"
#include "tests/support/host_db_fixture.h"
#include "tests/win/ui/ui_driver.h"

class TFrm_Hoofd;

namespace windowtest {

struct Line {
  int id;
  std::string omschrijving;
  double bedrag;
  std::string aangever;
};

struct CallArgs {
  int declarant = 1;
  int id = 7;
  RECT rect = {30, 20, 900, 700};
  HWND host = nullptr;
  // Runs before the window shows, for what its creation puts up (a message
  // box stops the creation until it is answered).
  std::function<void(uitest::Driver&)> before_show;
  // Runs on the calling thread as soon as GetVerliezen returns, before the
  // fixture handles any more of that thread's messages.
  std::function<void()> after_return;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Seeding, written to the files before the call.
  void AddBelastingplichtige(int id, const std::string& name, const std::string& partner_name,
                             const std::string& fiscaal_partner);
  void AddLoss(int id, const std::string& omschrijving, double bedrag, const std::string& aangever);
  void AddTotal(const std::string& table, int id, std::optional<double> verliezen);
  // Window geometry the host keeps in the registry; without it the window is
  // as large as the screen.
  void SetWindowInfo(int width, int height, int tab_height);

  // Reading the files as the host would. nullopt for an empty VERLIEZEN;
  // the test fails when the row is missing.
  std::optional<double> StoredTotal(const std::string& table, int id);
  std::vector<Line> StoredLines();

  // Runs GetVerliezen with `args` and `script`; returns LastDeclarant.
  int Call(const CallArgs& args, const std::function<void(uitest::Driver&)>& script);

  // Runs f on the window's thread with the call's window.
  void OnWindow(uitest::Driver& d, const std::function<void(TFrm_Hoofd&)>& f);

  // Message boxes that no script answered, as "title|text".
  const std::vector<std::string>& stray_boxes() const { return stray_boxes_; }

  const std::string& dir() const { return dir_; }

 private:
  std::unique_ptr<hostdb::HostDbFolder> db_;
  std::string dir_;
  std::vector<std::string> stray_boxes_;
};

// A plain top-level window standing in for the host's main window.
class HostWindow {
 public:
  HostWindow();
  ~HostWindow();
  HWND handle() const { return hwnd_; }

 private:
  HWND hwnd_;
};

// The colours (0x00BBGGRR) of a rectangle of the window's client area, row
// by row, read back from the screen in one copy.
std::vector<COLORREF> Pixels(HWND window, const RECT& rect);

// Saves the window's client area as a 24-bit BMP file.
void SaveScreenshot(HWND window, const std::string& path);

}  // namespace windowtest
