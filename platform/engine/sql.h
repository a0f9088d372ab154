#pragma once
// Local SQL over the tables of one database.
//
//   auto stmt = engine::sql::prepare(db, text);
//   stmt->bind("IDD", 7); stmt->bind("IDNR", "1");
//   int64_t changed = stmt->execute();        // UPDATE / INSERT / DELETE
//   engine::sql::ResultSet rows = stmt->query();  // SELECT
//
// A parameter written :NAME takes one value for every place where it occurs.
// Errors throw base::DbError with a message a user can act on (the offending
// token and its position, the unknown table or field, the unbound parameter).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/value.h"

namespace engine {
class Database;
namespace sql {

struct ResultSet {
  std::vector<std::string> columns;
  std::vector<std::vector<Value>> rows;
};

class Statement {
 public:
  virtual ~Statement() = default;
  virtual void bind(const std::string& name, const Value& value) = 0;  // name without the colon, any case
  virtual std::vector<std::string> parameter_names() const = 0;
  virtual int64_t execute() = 0;   // rows changed; a SELECT is an error here
  virtual ResultSet query() = 0;   // rows of a SELECT
};

std::unique_ptr<Statement> prepare(std::shared_ptr<Database> db, const std::string& text);

}  // namespace sql
}  // namespace engine
