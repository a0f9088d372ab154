#pragma once
// A query data set: a local-SQL statement on the tables of a database alias.
//
//   q.sql().clear();
//   q.sql().add("UPDATE B_Totalen.db SET VERLIEZEN = 0");
//   q.sql().add("WHERE ID = :IDD");
//   q.param_by_name("IDD").set_int(7);
//   q.exec_sql();                 // a statement without rows
//   q.open();                     // a SELECT: its rows, read-only
//
// Changing the text closes nothing by itself but rebuilds the parameter list
// (names in order of first occurrence, values kept for names that remain;
// emptying the text forgets them, so no stale value reaches a new statement).
// The list is rebuilt when it is next asked for, after all the changes of
// the text, and the text is read for names only when it is another than the
// last one read (a program builds the same statement line by line again
// before every run).
// Errors of the engine (syntax, unknown table or field, unbound parameter)
// raise base::DbError with the engine's message.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/param.h"
#include "platform/data/string_list.h"

namespace engine {
class Database;
namespace sql {
class Statement;
}
}  // namespace engine

namespace data {

class Query : public DataSet {
 public:
  explicit Query(base::Component* owner = nullptr, const std::string& name = {});
  ~Query() override;

  const std::string& database_name() const { return database_name_; }
  void set_database_name(const std::string& alias);  // only while closed

  StringList& sql() { return sql_; }
  const StringList& sql() const { return sql_; }

  std::vector<Param>& params();
  // base::DbError when the statement has no such parameter (any case).
  Param& param_by_name(const std::string& name);

  // Runs a statement that returns no rows; the rows changed.
  int64_t exec_sql();
  int64_t rows_affected() const { return rows_affected_; }

  bool can_modify() const override { return false; }

 protected:
  std::shared_ptr<const engine::TableSchema> do_open() override;
  void do_close() override;
  bool do_first() override;
  bool do_last() override;
  bool do_next() override;
  bool do_prior() override;
  bool do_on_row() const override;
  const engine::Record& do_current() const override;
  std::string do_bookmark() const override;
  bool do_go_to(const std::string& bookmark) override;
  std::vector<std::string> do_visible_bookmarks() override;
  void do_insert(const engine::Record& row) override;
  void do_update(const engine::Record& row) override;
  void do_remove() override;

 private:
  void text_changed();
  // The parameter list for the text as it is now (see above).
  void rebuild_params();
  engine::sql::Statement& statement();

  std::string database_name_;
  StringList sql_;
  std::vector<Param> params_;
  bool params_stale_ = false;        // the text changed since params_ was built
  std::string scanned_text_;         // the text params_ was last built for
  std::vector<std::string> scanned_names_;  // its parameter names
  int64_t rows_affected_ = 0;
  std::unique_ptr<engine::sql::Statement> statement_;
  std::shared_ptr<engine::Database> statement_db_;
  std::string statement_text_;
  std::shared_ptr<const engine::TableSchema> schema_;
  std::vector<engine::Record> rows_;
  int pos_ = -1;
};

}  // namespace data
