#include "tests/win/grid/loss_window_fixture.h"

#include <filesystem>
#include <ostream>

#include "platform/data/table.h"
#include "platform/engine/alias.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/record.h"
#include "platform/engine/schema.h"
#include "platform/engine/table.h"
#include "platform/ui/db_grid.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/screen.h"

namespace gridtest {

namespace fs = std::filesystem;

namespace {

void Insert(const std::string& dir, const std::string& table_name,
            const std::vector<std::pair<std::string, engine::Value>>& values) {
  auto db = engine::Database::open_directory(dir);
  auto table = db->open_table(table_name);
  auto cursor = table->open_cursor();
  engine::Record record = engine::Record::blank(table->schema());
  for (const auto& [name, value] : values) record.set(table->schema()->field_index(name), value);
  cursor->insert(record);
  cursor->save_changes();
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const StoredLine& line) {
  os << "{\"" << line.omschrijving << "\", ";
  if (line.bedrag)
    os << *line.bedrag;
  else
    os << "empty";
  return os << ", \"" << line.aangever << "\"}";
}

void LossWindowTest::SetUp() {
  static int counter = 0;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  dir_ = (fs::path(temp) / ("vz_grid_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter)))
             .string();
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  {
    auto db = engine::Database::open_directory(dir_);
    engine::create_host_tables(*db);
  }
  Insert(dir_, "Belplichtige.db",
         {{"ID", engine::Value(kId)}, {"CORRESP_NAAM", engine::Value("Jansen")},
          {"P_NAAM", engine::Value("Pietersen")}, {"FISCAAL_PARTNER", engine::Value("J")}});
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
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void LossWindowTest::AddLoss(const std::string& omschrijving, std::optional<double> bedrag,
                             const std::string& aangever) {
  std::vector<std::pair<std::string, engine::Value>> values = {
      {"ID", engine::Value(kId)}, {"OMSCHRIJVING", engine::Value(omschrijving)}, {"AANGEVER", engine::Value(aangever)}};
  if (bedrag) values.push_back({"BEDRAG", engine::Value(*bedrag)});
  Insert(dir_, "Verliezen.db", values);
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
  auto db = engine::Database::open_directory(dir_);
  auto table = db->open_table("Verliezen.db");
  auto cursor = table->open_cursor();
  const engine::TableSchema& schema = *table->schema();
  const int description = schema.field_index("OMSCHRIJVING");
  const int amount = schema.field_index("BEDRAG");
  const int declarant = schema.field_index("AANGEVER");
  std::vector<StoredLine> lines;
  for (bool more = cursor->first(); more; more = cursor->next()) {
    engine::Record r = cursor->record();
    StoredLine line;
    if (!r.is_null(description)) line.omschrijving = r.get(description).as_text();
    if (!r.is_null(amount)) line.bedrag = r.get(amount).as_float();
    if (!r.is_null(declarant)) line.aangever = r.get(declarant).as_text();
    lines.push_back(line);
  }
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
