#pragma once
// A throw-away database directory with the host's four tables, for running
// statements against real table files.
#include <gtest/gtest.h>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/record.h"
#include "platform/engine/sql.h"
#include "platform/engine/table.h"
#include "tests/native/sql/core_fixture.h"

namespace engine::sql::testing {

class SqlTables : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    db_ = Database::open_directory(dir_);
    create_host_tables(*db_);
  }
  static std::string make_temp_dir() {
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
      auto dir = base / ("vz-sql-" + std::to_string(random()));
      if (std::filesystem::create_directory(dir)) return dir.string();
    }
  }

  void TearDown() override {
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A loss line; amount in whole euros, or null when empty is true.
  void add_line(int64_t id, const std::string& aangever, double amount, const std::string& text = "regel") {
    add("Verliezen", {{"ID", Value(id)}, {"AANGEVER", Value(aangever)}, {"BEDRAG", Value(amount)},
                      {"OMSCHRIJVING", Value(text)}});
  }
  void add_total(const std::string& table, int64_t id, Value verliezen) {
    add(table, {{"ID", Value(id)}, {"VERLIEZEN", std::move(verliezen)}});
  }

  void add(const std::string& table, const std::vector<std::pair<std::string, Value>>& fields) {
    auto t = db_->open_table(table);
    auto cursor = t->open_cursor();
    Record r = Record::blank(t->schema());
    for (const auto& [name, value] : fields) r.set(t->schema()->field_index(name), value);
    cursor->insert(r);
    ASSERT_EQ(cursor->save_changes(), 0);
  }

  // VERLIEZEN of the totals row with this ID, "leeg" when empty, "geen rij" without a row.
  std::string total(const std::string& table, int64_t id) {
    auto rows = query("SELECT VERLIEZEN FROM " + table + " WHERE ID = " + std::to_string(id));
    if (rows.empty()) return "geen rij";
    return rows[0];
  }

  // Each row as its values joined by '|': null as "leeg", numbers without
  // needless decimals.
  std::vector<std::string> query(const std::string& text, const std::vector<std::pair<std::string, Value>>& params = {}) {
    auto st = prepare(db_, text);
    for (const auto& [n, v] : params) st->bind(n, v);
    return joined_rows(*st);
  }

  // The rows a prepared statement gives, each as its values joined by '|'.
  static std::vector<std::string> joined_rows(Statement& st) {
    std::vector<std::string> out;
    for (const auto& row : st.query().rows) {
      std::string line;
      for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + show(row[i]);
      out.push_back(line);
    }
    return out;
  }

  int64_t execute(const std::string& text, const std::vector<std::pair<std::string, Value>>& params = {}) {
    auto st = prepare(db_, text);
    for (const auto& [n, v] : params) st->bind(n, v);
    return st->execute();
  }

  static std::string show(const Value& v) {
    if (v.is_null()) return "leeg";
    if (v.is_int()) return std::to_string(v.as_int());
    if (v.is_text()) return v.as_text();
    if (v.is_bool()) return v.as_bool() ? "waar" : "onwaar";
    if (v.is_float()) {
      char buf[64];
      snprintf(buf, sizeof buf, "%.4f", v.as_float());
      std::string s = buf;
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
      return s;
    }
    return "?";
  }

  std::string dir_;
  std::shared_ptr<Database> db_;
};

}  // namespace engine::sql::testing
