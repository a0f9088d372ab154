#pragma once
// Many rows into one server table at once, for moving a whole table there
// (lossdb copy): the rows go in INSERTs of many rows each, none is read back,
// and the numbering of an identity column is set after the last one. Every
// INSERT runs inside the database's transaction, in a savepoint of its own;
// nothing is committed here, so the caller commits the whole move or rolls
// it back. A row the server refuses is found and named in the error.
//
//   engine::ServerBulkInsert bulk(table);
//   for (...) bulk.add(record);     // every row with its own numbers
//   bulk.finish();
//   database.save("...");
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/record.h"
#include "platform/engine/server_table.h"
#include "platform/odbc/connection.h"

namespace engine {

class ServerBulkInsert {
 public:
  // `rows_per_insert` 0: as many as fit in a statement of a few thousand values.
  explicit ServerBulkInsert(ServerTable& table, int rows_per_insert = 0);

  // Queues the row; sends the queued rows when an INSERT is full. Throws
  // base::DbError naming the table and the row the server refused.
  void add(const Record& record);
  // Sends what is queued and sets the identity columns' numbering after the
  // highest number given, so rows added later get the next one.
  void finish();
  int64_t rows() const { return sent_ + static_cast<int64_t>(queued_.size()); }

 private:
  void send();
  std::string insert_sql(size_t rows) const;
  // Each queued row alone, to find the one the server refuses; throws its error.
  [[noreturn]] void name_refused_row(const base::DbError& batch_error);
  std::string row_label(size_t queued_index) const;

  ServerTable& table_;
  std::shared_ptr<const TableSchema> schema_;
  size_t rows_per_insert_;
  std::vector<std::vector<odbc::Text>> queued_;  // the parameters of each row
  int64_t sent_ = 0;
};

}  // namespace engine
