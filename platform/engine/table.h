#pragma once
// An open table, shared by the cursors that walk it.
#include <memory>
#include <string>

#include "platform/engine/schema.h"

namespace engine {

class Cursor;

class Table {
 public:
  virtual ~Table() = default;
  virtual const std::string& name() const = 0;  // file name as found on disk, e.g. "Verliezen.db"
  virtual std::shared_ptr<const TableSchema> schema() const = 0;

  // A cursor in the order of the named secondary index (matched without regard
  // to case), or of the primary key (physical order for a table without key)
  // when the name is empty. Throws base::DbError for an unknown index.
  virtual std::unique_ptr<Cursor> open_cursor(const std::string& index_name = "") = 0;
};

}  // namespace engine
