#pragma once
// The real loss window over the host's four tables in a fresh folder, for
// tests that drive it with real input.
//
// Each test seeds its lines, then Run() builds the window as GetVerliezen
// does (application object, DataModule1, call state for belastingplichtige 7
// and declarant 1) and shows it modally while the script types on a second
// thread. Checks that read the window or the data set run on the UI thread
// (Driver::on_ui). Shot reads back the pixels of a window.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/win.h"
#include "src/window/hoofd.h"
#include "tests/support/host_db_fixture.h"
#include "ui_driver.h"

namespace data {
class Table;
}
namespace ui {
class DbGrid;
}

namespace gridtest {

constexpr int kId = 7;

struct StoredLine {
  std::string omschrijving;
  std::optional<double> bedrag;  // nullopt: empty
  std::string aangever;
  bool operator==(const StoredLine&) const = default;
};
std::ostream& operator<<(std::ostream& os, const StoredLine& line);

class LossWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Seeding, before Run(). Belastingplichtige 7 exists with a fiscal partner.
  void AddLoss(const std::string& omschrijving, std::optional<double> bedrag, const std::string& aangever = "1");

  // Builds and shows the window; returns once the script has run and the
  // window is closed.
  void Run(const std::function<void(uitest::Driver&)>& script);

  // UI thread only: the window's parts and the loss table.
  TFrm_Hoofd& Window() { return *window_; }
  ui::DbGrid& Grid();
  data::Table& Losses();
  // UI thread only: the loss lines of Verliezen.db as the files hold them,
  // after writing the loss table's buffered changes.
  std::vector<StoredLine> StoredLines();

  // Waits briefly for a message box; "" when none came, else "title|text"
  // (the box is answered with OK).
  static std::string MessageBoxShown(uitest::Driver& d, int timeout_ms = 400);

  std::unique_ptr<hostdb::HostDbFolder> db_;
  std::string dir_;
  std::unique_ptr<ui::Application> app_;
  TFrm_Hoofd* window_ = nullptr;
};

// The client area of a window as it is on screen, read once.
class Shot {
 public:
  explicit Shot(HWND window);
  ~Shot();
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;

  COLORREF at(int x, int y) const;
  // Pixels of this colour inside rect.
  int count(const RECT& rect, COLORREF colour) const;

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  RECT client_ = {};
};

// Runs f from the UI thread's message loop a moment after the call returns,
// so that a message box f opens can be answered from the script. UI thread
// only; one at a time.
void RunSoon(std::function<void()> f);

// A cell's rectangle less a margin of two pixels, clear of the row lines.
RECT Inner(RECT cell);

}  // namespace gridtest
