#include "tests/native/store/store_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "platform/engine/alias.h"
#include "platform/engine/cursor.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/record.h"
#include "platform/engine/schema.h"
#include "platform/engine/table.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"

namespace store_test {

std::vector<std::string> RecordingScreen::messages() const {
  std::vector<std::string> out;
  for (const auto& entry : log) {
    if (entry.rfind("error:", 0) == 0 || entry.rfind("warning:", 0) == 0 || entry.rfind("box:", 0) == 0) {
      out.push_back(entry);
    }
  }
  return out;
}

std::vector<std::string> RecordingScreen::without_states() const {
  std::vector<std::string> out;
  for (const auto& entry : log) {
    if (entry != "state") out.push_back(entry);
  }
  return out;
}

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

void StoreTest::SetUp() {
  char pattern[] = "/tmp/vz_store_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  {
    auto db = engine::Database::open_directory(dir_);
    engine::create_host_tables(*db);
  }
  engine::define_alias(store::RuntimeAliasName, dir_);
  entry::reset_call_state();
  store::SetScreen(&screen_);
  store::CreateDataModule1(nullptr);
}

void StoreTest::TearDown() {
  store::DestroyDataModule1();
  store::SetScreen(nullptr);
  entry::reset_call_state();
  engine::forget_alias(store::RuntimeAliasName);
  std::filesystem::remove_all(dir_);
}

void StoreTest::AddBelastingplichtige(int id, const std::string& name, const std::string& fiscaal_partner) {
  Insert(dir_, "Belplichtige.db",
         {{"ID", engine::Value(id)}, {"CORRESP_NAAM", engine::Value(name)}, {"P_NAAM", engine::Value("P " + name)},
          {"FISCAAL_PARTNER", engine::Value(fiscaal_partner)}});
}

void StoreTest::AddLoss(int id, const std::string& omschrijving, double bedrag, const std::string& aangever) {
  Insert(dir_, "Verliezen.db",
         {{"ID", engine::Value(id)}, {"OMSCHRIJVING", engine::Value(omschrijving)}, {"BEDRAG", engine::Value(bedrag)},
          {"AANGEVER", engine::Value(aangever)}});
}

void StoreTest::AddTotal(const std::string& table, int id, std::optional<double> verliezen) {
  std::vector<std::pair<std::string, engine::Value>> values = {{"ID", engine::Value(id)}};
  if (verliezen) values.push_back({"VERLIEZEN", engine::Value(*verliezen)});
  Insert(dir_, table, values);
}

std::optional<double> StoreTest::StoredTotal(const std::string& table_name, int id) {
  auto db = engine::Database::open_directory(dir_);
  auto table = db->open_table(table_name);
  auto cursor = table->open_cursor();
  const int id_field = table->schema()->field_index("ID");
  const int total_field = table->schema()->field_index("VERLIEZEN");
  for (bool ok = cursor->first(); ok; ok = cursor->next()) {
    engine::Record record = cursor->record();
    if (record.get(id_field) == engine::Value(id)) {
      if (record.is_null(total_field)) return std::nullopt;
      return record.get(total_field).as_float();
    }
  }
  throw std::runtime_error("no row with ID " + std::to_string(id) + " in " + table_name);
}

int StoreTest::TotalsRows(const std::string& table_name, int id) {
  auto db = engine::Database::open_directory(dir_);
  auto table = db->open_table(table_name);
  auto cursor = table->open_cursor();
  const int id_field = table->schema()->field_index("ID");
  int rows = 0;
  for (bool ok = cursor->first(); ok; ok = cursor->next()) {
    if (cursor->record().get(id_field) == engine::Value(id)) ++rows;
  }
  return rows;
}

std::vector<LossLine> StoreTest::StoredLines() {
  auto db = engine::Database::open_directory(dir_);
  auto table = db->open_table("Verliezen.db");
  auto cursor = table->open_cursor();
  const auto& schema = *table->schema();
  std::vector<LossLine> lines;
  for (bool ok = cursor->first(); ok; ok = cursor->next()) {
    engine::Record r = cursor->record();
    auto text = [&](const char* name) {
      int f = schema.field_index(name);
      return r.is_null(f) ? std::string() : r.get(f).as_text();
    };
    int id_field = schema.field_index("ID");
    int amount_field = schema.field_index("BEDRAG");
    lines.push_back({r.is_null(id_field) ? 0 : static_cast<int>(r.get(id_field).as_int()), text("OMSCHRIJVING"),
                     r.is_null(amount_field) ? 0.0 : r.get(amount_field).as_float(), text("AANGEVER")});
  }
  return lines;
}

void StoreTest::Call(int declarant, int belastingplichtige_id) {
  entry::call_state().declarant = declarant;
  entry::call_state().belastingplichtige_id = belastingplichtige_id;
}

}  // namespace store_test
