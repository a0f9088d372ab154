#include "tests/native/data/test_db.h"

#include <atomic>
#include <filesystem>

#include <unistd.h>

#include "platform/engine/alias.h"
#include "platform/engine/cursor.h"
#include "platform/engine/record.h"
#include "platform/engine/schema.h"
#include "platform/engine/table.h"

namespace data_test {

namespace fs = std::filesystem;
using engine::FieldType;

namespace {

engine::TableSchema belplichtige() {
  engine::TableSchema s;
  s.fields = {{"ID", FieldType::AutoInc, 4},
              {"CORRESP_NAAM", FieldType::Alpha, 30},
              {"P_NAAM", FieldType::Alpha, 30},
              {"FISCAAL_PARTNER", FieldType::Alpha, 1}};
  s.key_fields = 1;
  return s;
}

engine::TableSchema verliezen() {
  engine::TableSchema s;
  s.fields = {{"VOLGNR", FieldType::AutoInc, 4},
              {"ID", FieldType::Long, 4},
              {"OMSCHRIJVING", FieldType::Alpha, 70},
              {"BEDRAG", FieldType::Money, 8},
              {"AANGEVER", FieldType::Alpha, 1}};
  s.key_fields = 1;
  s.indexes = {{"Index_Verliezen", {"ID"}, true}};
  return s;
}

engine::TableSchema totalen() {
  engine::TableSchema s;
  s.fields = {{"VOLGNR", FieldType::AutoInc, 4}, {"ID", FieldType::Long, 4}, {"VERLIEZEN", FieldType::Money, 8}};
  s.key_fields = 1;
  s.indexes = {{"Index_Totalen", {"ID"}, true}};
  return s;
}

void insert(engine::Database& db, const std::string& table, const std::vector<std::pair<std::string, engine::Value>>& values) {
  auto t = db.open_table(table);
  auto c = t->open_cursor();
  engine::Record r = engine::Record::blank(t->schema());
  for (const auto& [name, v] : values) r.set(t->schema()->field_index(name), v);
  c->insert(r);
  c->save_changes();
}

}  // namespace

TestDb::TestDb() {
  static std::atomic<int> counter{0};
  int n = ++counter;
  dir_ = (fs::temp_directory_path() / ("vz_data_test_" + std::to_string(::getpid()) + "_" + std::to_string(n))).string();
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  alias_ = "DATATEST" + std::to_string(n);
  engine::define_alias(alias_, dir_);
  db_ = engine::Database::open_directory(dir_);
  db_->create_table("Belplichtige", belplichtige());
  db_->create_table("Verliezen", verliezen());
  db_->create_table("B_Totalen", totalen());
  db_->create_table("P_Totalen", totalen());
}

TestDb::~TestDb() {
  db_.reset();
  engine::forget_alias(alias_);
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void TestDb::add_belastingplichtige(const std::string& naam, const std::string& partner_naam) {
  insert(*db_, "Belplichtige", {{"CORRESP_NAAM", naam}, {"P_NAAM", partner_naam}, {"FISCAAL_PARTNER", "J"}});
}

void TestDb::add_line(const LossLine& l) {
  insert(*db_, "Verliezen",
         {{"ID", l.id}, {"OMSCHRIJVING", l.omschrijving}, {"BEDRAG", l.bedrag}, {"AANGEVER", l.aangever}});
}

void TestDb::add_totals_row(const std::string& table, int id, const engine::Value& verliezen) {
  insert(*db_, table, {{"ID", id}, {"VERLIEZEN", verliezen}});
}

std::vector<engine::Value> TestDb::column(const std::string& table, const std::string& field) {
  // A database of its own, so the answer comes from the files.
  auto db = engine::Database::open_directory(dir_);
  auto t = db->open_table(table);
  int col = t->schema()->field_index(field);
  auto c = t->open_cursor();
  std::vector<engine::Value> out;
  for (bool more = c->first(); more; more = c->next()) out.push_back(c->record().get(col));
  return out;
}

}  // namespace data_test
