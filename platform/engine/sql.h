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
//
// The statements: SELECT (fields, *, SUM, COUNT, MIN, MAX, AVG, WHERE,
// GROUP BY, HAVING, ORDER BY, DISTINCT), UPDATE .. SET field = expression (a
// scalar subquery included), INSERT INTO .. VALUES, DELETE FROM .. WHERE.
// Values keep their kind: a text parameter meets alpha fields, a whole number
// meets number fields, and text against a number is an error. SUM over no
// rows is null, and null stored into a field leaves it empty. A restriction
// `field = value` on the first field of an index reads through that index.
// A statement changes all the rows it selects or, on an error, none.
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
  // Name without the colon, any case; a name the statement does not have is
  // an error. The value is kept for every later execution until bound again.
  virtual void bind(const std::string& name, const Value& value) = 0;
  // The statement's parameters in the order they first occur, each once.
  virtual std::vector<std::string> parameter_names() const = 0;
  virtual int64_t execute() = 0;   // rows changed; a SELECT is an error here
  virtual ResultSet query() = 0;   // rows of a SELECT
};

// Parses the text (syntax errors are thrown here); tables and fields are
// looked up at each execution.
std::unique_ptr<Statement> prepare(std::shared_ptr<Database> db, const std::string& text);

}  // namespace sql
}  // namespace engine
