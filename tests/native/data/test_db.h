#pragma once
// A small database of the host's four tables in a fresh directory, reached
// through an alias of its own, for the data-access tests.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/database.h"
#include "platform/engine/value.h"

namespace data_test {

struct LossLine {
  int id;
  std::string omschrijving;
  double bedrag;
  std::string aangever;
};

class TestDb {
 public:
  TestDb();
  ~TestDb();

  const std::string& alias() const { return alias_; }
  const std::string& directory() const { return dir_; }

  // Rows written straight through the engine, saved at once.
  void add_belastingplichtige(const std::string& naam, const std::string& partner_naam);
  void add_line(const LossLine& line);
  void add_totals_row(const std::string& table, int id, const engine::Value& verliezen);

  // Every row of a table in primary order, one field's values.
  std::vector<engine::Value> column(const std::string& table, const std::string& field);

 private:
  std::string dir_;
  std::string alias_;
  std::shared_ptr<engine::Database> db_;
};

}  // namespace data_test
