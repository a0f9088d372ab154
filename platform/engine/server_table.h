#pragma once
// A table on the database server (see server_database.h) and its cursors.
#include <cstdint>
#include <map>
#include <vector>
#include <memory>
#include <string>

#include "platform/engine/server_database.h"
#include "platform/engine/table.h"

namespace engine {

// The fields, keys and indexes of the tables of these names (any letter
// case) in two round trips, keyed by the name in capitals; a name the
// server does not have is left out.
std::map<std::string, CatalogTable> read_catalog(odbc::Connection& c, const std::vector<std::string>& stems);

// One round trip: a digest of what the catalog holds for the tables of
// these names on the server (each table's identity, its fields and types,
// its indexes), which changes when one is dropped, made anew or altered.
std::string catalog_fingerprint(odbc::Connection& c, const std::vector<std::string>& server_names);

class ServerTable : public Table, public std::enable_shared_from_this<ServerTable> {
 public:
  ServerTable(std::shared_ptr<ServerDatabase> db, std::string server_name, std::shared_ptr<const TableSchema> schema);

  const std::string& name() const override { return file_name_; }
  std::shared_ptr<const TableSchema> schema() const override { return schema_; }
  std::unique_ptr<Cursor> open_cursor(const std::string& index_name = "") override;

  ServerDatabase& database() { return *db_; }
  const std::string& server_name() const { return server_name_; }
  // "NR", "ID", ... quoted, in field order.
  const std::string& select_list() const { return select_list_; }
  // Counts this process's changes of the table, so that rows read ahead
  // are not used after one.
  uint64_t changes() const { return changes_; }
  void changed() { ++changes_; }

 private:
  std::shared_ptr<ServerDatabase> db_;
  std::string server_name_;
  std::string file_name_;
  std::shared_ptr<const TableSchema> schema_;
  std::string select_list_;
  uint64_t changes_ = 0;
};

}  // namespace engine
