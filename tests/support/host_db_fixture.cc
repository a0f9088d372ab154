#include "tests/support/host_db_fixture.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/record.h"
#include "platform/engine/schema.h"
#include "platform/engine/table.h"

namespace hostdb {

namespace fs = std::filesystem;

namespace {

// A new, empty folder; create_directory tells a name already taken apart
// from one it made, so two tests never share a folder.
std::string MakeUniqueFolder(const std::string& prefix) {
  const fs::path temp = fs::temp_directory_path();
  std::random_device seed;
  std::mt19937 random(seed() ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = temp / (prefix + std::to_string(random() % 100000000));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) return candidate.string();
  }
  throw std::runtime_error("could not make a test folder named " + prefix + "... in " + temp.string());
}

bool IdIs(const engine::Record& record, int field, int id) {
  return !record.is_null(field) && record.get(field).as_int() == id;
}

}  // namespace

HostDbFolder::HostDbFolder(const std::string& prefix) : dir_(MakeUniqueFolder(prefix)) {
  auto db = engine::Database::open_directory(dir_);
  engine::create_host_tables(*db);
}

HostDbFolder::~HostDbFolder() {
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void HostDbFolder::Insert(const std::string& table_name,
                          const std::vector<std::pair<std::string, engine::Value>>& values) {
  auto db = engine::Database::open_directory(dir_);
  auto table = db->open_table(table_name);
  auto cursor = table->open_cursor();
  engine::Record record = engine::Record::blank(table->schema());
  for (const auto& [name, value] : values) record.set(table->schema()->field_index(name), value);
  cursor->insert(record);
  cursor->save_changes();
}

void HostDbFolder::AddBelastingplichtige(int id, const std::string& name, const std::string& partner_name,
                                         const std::string& fiscaal_partner) {
  Insert("Belplichtige.db",
         {{"ID", engine::Value(id)}, {"CORRESP_NAAM", engine::Value(name)}, {"P_NAAM", engine::Value(partner_name)},
          {"FISCAAL_PARTNER", fiscaal_partner.empty() ? engine::Value() : engine::Value(fiscaal_partner)}});
}

void HostDbFolder::AddLoss(int id, const std::string& omschrijving, std::optional<double> bedrag,
                           const std::string& aangever) {
  std::vector<std::pair<std::string, engine::Value>> values = {
      {"ID", engine::Value(id)}, {"OMSCHRIJVING", engine::Value(omschrijving)}, {"AANGEVER", engine::Value(aangever)}};
  if (bedrag) values.push_back({"BEDRAG", engine::Value(*bedrag)});
  Insert("Verliezen.db", values);
}

void HostDbFolder::AddTotal(const std::string& table, int id, std::optional<double> verliezen) {
  std::vector<std::pair<std::string, engine::Value>> values = {{"ID", engine::Value(id)}};
  if (verliezen) values.push_back({"VERLIEZEN", engine::Value(*verliezen)});
  Insert(table, values);
}

std::optional<double> HostDbFolder::StoredTotal(const std::string& table_name, int id) const {
  auto db = engine::Database::open_directory(dir_);
  auto table = db->open_table(table_name);
  auto cursor = table->open_cursor();
  const int id_field = table->schema()->field_index("ID");
  const int total_field = table->schema()->field_index("VERLIEZEN");
  for (bool ok = cursor->first(); ok; ok = cursor->next()) {
    engine::Record record = cursor->record();
    if (IdIs(record, id_field, id)) {
      if (record.is_null(total_field)) return std::nullopt;
      return record.get(total_field).as_float();
    }
  }
  throw std::runtime_error("no row with ID " + std::to_string(id) + " in " + table_name);
}

int HostDbFolder::TotalsRows(const std::string& table_name, int id) const {
  auto db = engine::Database::open_directory(dir_);
  auto table = db->open_table(table_name);
  auto cursor = table->open_cursor();
  const int id_field = table->schema()->field_index("ID");
  int rows = 0;
  for (bool ok = cursor->first(); ok; ok = cursor->next()) {
    if (IdIs(cursor->record(), id_field, id)) ++rows;
  }
  return rows;
}

std::vector<LossRow> HostDbFolder::LossRows() const {
  auto db = engine::Database::open_directory(dir_);
  auto table = db->open_table("Verliezen.db");
  auto cursor = table->open_cursor();
  const engine::TableSchema& schema = *table->schema();
  const int id = schema.field_index("ID");
  const int description = schema.field_index("OMSCHRIJVING");
  const int amount = schema.field_index("BEDRAG");
  const int declarant = schema.field_index("AANGEVER");
  std::vector<LossRow> rows;
  for (bool ok = cursor->first(); ok; ok = cursor->next()) {
    engine::Record r = cursor->record();
    LossRow row;
    if (!r.is_null(id)) row.id = static_cast<int>(r.get(id).as_int());
    if (!r.is_null(description)) row.omschrijving = r.get(description).as_text();
    if (!r.is_null(amount)) row.bedrag = r.get(amount).as_float();
    if (!r.is_null(declarant)) row.aangever = r.get(declarant).as_text();
    rows.push_back(row);
  }
  return rows;
}

}  // namespace hostdb
