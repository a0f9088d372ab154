#include "tests/win/grid/loss_window_fixture.h"

#include <ostream>

#include "platform/data/table.h"
#include "platform/engine/alias.h"
#include "platform/engine/cursor.h"
#include "platform/ui/db_grid.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/screen.h"

namespace gridtest {

std::ostream& operator<<(std::ostream& os, const StoredLine& line) {
  os << "{\"" << line.omschrijving << "\", ";
  if (line.bedrag)
    os << *line.bedrag;
  else
    os << "empty";
  return os << ", \"" << line.aangever << "\"}";
}

void LossWindowTest::SetUp() {
  db_ = std::make_unique<hostdb::HostDbFolder>("vz_grid_");
  dir_ = db_->dir();
  db_->AddBelastingplichtige(kId, "Jansen", "Pietersen", "J");
  engine::define_alias(store::RuntimeAliasName, dir_);

  entry::reset_call_state();
  app_ = std::make_unique<ui::Application>();
  store::CreateDataModule1(nullptr);
  entry::CallState& state = entry::call_state();
  state.declarant = 1;
  state.belastingplichtige_id = kId;
}

void LossWindowTest::TearDown() {
  delete window_;
  window_ = nullptr;
  store::DestroyDataModule1();
  store::SetScreen(nullptr);
  app_.reset();
  entry::reset_call_state();
  engine::forget_alias(store::RuntimeAliasName);
  db_.reset();
}

void LossWindowTest::AddLoss(const std::string& omschrijving, std::optional<double> bedrag,
                             const std::string& aangever) {
  db_->AddLoss(kId, omschrijving, bedrag, aangever);
}

void LossWindowTest::Run(const std::function<void(uitest::Driver&)>& script) {
  // As GetVerliezen: the window object, stored as the call's window, then its
  // creation steps, then the modal show.
  window_ = new TFrm_Hoofd(app_.get());
  entry::call_state().window = window_;
  window_->notify_created();
  uitest::Driver driver;
  driver.run(*window_, [&](uitest::Driver& d) {
    // The first page's grid has the focus once the window is up.
    d.wait_until([&] { return window_->active_control() == &Grid(); });
    script(d);
  });
}

ui::DbGrid& LossWindowTest::Grid() { return *window_->DBGrid_Verliezen; }

data::Table& LossWindowTest::Losses() { return *store::DataModule1->Tbl_Verliezen; }

std::vector<StoredLine> LossWindowTest::StoredLines() {
  if (Losses().cursor()) Losses().cursor()->save_changes();
  std::vector<StoredLine> lines;
  for (const hostdb::LossRow& row : db_->LossRows()) lines.push_back({row.omschrijving, row.bedrag, row.aangever});
  return lines;
}

std::string LossWindowTest::MessageBoxShown(uitest::Driver& d, int timeout_ms) {
  std::string box = d.answer_message_box(IDOK, timeout_ms);
  return box == "<no message box>" ? std::string() : box;
}

Shot::Shot(HWND window) {
  GetClientRect(window, &client_);
  HDC screen = GetDC(nullptr);
  dc_ = CreateCompatibleDC(screen);
  bitmap_ = CreateCompatibleBitmap(screen, std::max(1L, client_.right), std::max(1L, client_.bottom));
  old_ = SelectObject(dc_, bitmap_);
  HDC source = GetDC(window);
  BitBlt(dc_, 0, 0, client_.right, client_.bottom, source, 0, 0, SRCCOPY);
  ReleaseDC(window, source);
  ReleaseDC(nullptr, screen);
}

Shot::~Shot() {
  SelectObject(dc_, old_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

COLORREF Shot::at(int x, int y) const { return GetPixel(dc_, x, y); }

int Shot::count(const RECT& rect, COLORREF colour) const {
  int n = 0;
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x)
      if (GetPixel(dc_, x, y) == colour) ++n;
  return n;
}

namespace {

std::function<void()>& Pending() {
  static std::function<void()> pending;
  return pending;
}

void CALLBACK RunPending(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto run = std::move(Pending());
  Pending() = nullptr;
  if (run) run();
}

}  // namespace

void RunSoon(std::function<void()> f) {
  Pending() = std::move(f);
  SetTimer(nullptr, 0, 1, RunPending);
}

RECT Inner(RECT cell) { return RECT{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2}; }

}  // namespace gridtest
