#pragma once
// Runs bound statements against the tables of one database.
//
// UPDATE and DELETE first find every row the condition selects and compute
// the new rows, and only then write, so values (subqueries over the same
// table included) are computed from the table as it was before the statement,
// and an error in any new value leaves the table unchanged. INSERT likewise
// builds all its rows before it writes. When writing itself fails part-way
// (a key violation, say), the rows already written are put back as they were.
// The changes are saved to the table files (DbiSaveChanges) before the
// statement returns. A changing statement holds the table's writer lock from
// before its first read until that save, so statements of several processes
// on one table come out as if they ran one after the other.
#include <cstdint>
#include <functional>

#include "platform/engine/sql.h"
#include "platform/engine/sql/binder.h"
#include "platform/engine/sql/evaluator.h"

namespace engine {
class Cursor;
class Record;
}  // namespace engine

namespace engine::sql {

class Executor : public Catalog, public SubqueryRunner {
 public:
  explicit Executor(Database& db) : db_(db) {}

  // Catalog: opens the table named in the statement through the database.
  void resolve(ast::TableRef& ref) override;
  // The same for a name resolve() took before (a statement run again).
  void open(ast::TableRef& ref);

  ResultSet select(const ast::Select& query);
  int64_t update(const ast::Update& statement);
  int64_t insert(const ast::Insert& statement);
  int64_t remove(const ast::Delete& statement);

  Datum scalar(const ast::Select& query, const Env& outer) override;

 private:
  struct OutputRow {
    Row values;
    Row sort_keys;
  };
  std::vector<OutputRow> produce(const ast::Select& query, const Env& outer);
  OutputRow project(const ast::Select& query, const Env& env);
  void produce_groups(const ast::Select& query, Env& env, std::vector<OutputRow>& out);
  // Reads the rows of ref that the access path reaches and the condition lets
  // through; env.rows.back() points at each row while visit(row, record,
  // cursor) runs.
  template <class Visit>
  void scan(const ast::TableRef& ref, const ast::AccessPath& path, const ast::Expr* where, Env& env,
            const Visit& visit);

  Database& db_;
};

}  // namespace engine::sql
