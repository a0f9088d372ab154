#pragma once
// A cursor over a server table (server_table.h): each step is a keyset query
// for the rows after (or before) the current one in the index's order, the
// key fields completing that order; rows after the current one are read a
// page ahead while nothing changes them here. A change is made in the server
// transaction and only while the fields it changes still hold what this
// cursor read, so another workstation's change in between is refused
// (DBIERR_LOCKED), not overwritten; a row another transaction holds is
// waited for up to the lock time-out.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/cursor.h"
#include "platform/engine/server_table.h"

namespace engine {

class ServerCursor : public Cursor {
 public:
  ServerCursor(std::shared_ptr<ServerTable> table, const std::string& index_name);
  ~ServerCursor() override;

  const TableSchema& schema() const override { return *schema_; }
  std::shared_ptr<const TableSchema> schema_ptr() const override { return schema_; }
  void set_index(const std::string& index_name) override;
  const std::string& index_name() const override { return index_name_; }
  void set_range(const Value& key) override;
  void clear_range() override;
  bool first() override;
  bool last() override;
  bool next() override;
  bool prior() override;
  bool seek(const Value& key) override;
  bool on_record() const override { return current_.has_value(); }
  Record record() const override;
  std::string bookmark() const override;
  bool go_to(const std::string& bookmark) override;
  uint64_t count() override;
  void insert(const Record& record) override;
  void update(const Record& record) override;
  void remove() override;
  int save_changes() override;

 private:
  using Row = Record;
  enum class Toward { Start, After, Before, End };

  void choose_index(const std::string& index_name);
  // Rows in order from the current one (After/Before) or from the start or
  // end of the range; at most `limit`, nearest first.
  std::vector<Row> rows(Toward toward, int limit, const std::string& extra_condition = "",
                        const std::vector<odbc::Text>& extra_params = {});
  std::vector<Row> run_rows(const std::string& sql, const std::vector<odbc::Text>& params);
  Row row_from(odbc::Statement& s);
  void range_condition(std::string& where, std::vector<odbc::Text>& params) const;
  void key_condition(std::string& where, std::vector<odbc::Text>& params, const Record& record) const;
  std::string param(int field) const;
  void place(Row row);
  // Drops the rows read ahead; the next walk forward starts with a short page.
  void forget_ahead() {
    ahead_.clear();
    page_ = 0;
  }
  std::string bookmark_of(const Record& record) const;
  // Rows of the last walk by their bookmarks, for go_to() without a round
  // trip; forgotten at a new walk and at any change made here.
  void remember(const std::vector<Row>& rows, bool new_walk);
  std::string label() const { return table_->name(); }

  std::shared_ptr<ServerTable> table_;
  std::shared_ptr<const TableSchema> schema_;
  std::string index_name_;
  std::vector<int> order_;  // the index's fields, then the key fields it lacks
  std::optional<Value> range_;
  std::optional<Row> current_;
  std::deque<Row> ahead_;  // the rows after current_, read with it
  uint64_t ahead_changes_ = 0;
  bool ahead_complete_ = false;  // ahead_ holds every row to the range's end
  int page_ = 0;                 // rows asked for by the last read ahead; 0: none along this walk
  std::map<std::string, Row> seen_;
  uint64_t seen_changes_ = 0;
};

}  // namespace engine
