#pragma once
// An open database: one directory of Paradox tables, or a database on a
// server reached through an ODBC data source (server_database.h).
//
// Tables are named with or without the ".db" extension, in any letter case:
// "Verliezen", "verliezen.DB" and "VERLIEZEN.db" name the same file.
// Every failure throws base::DbError with a message that names the table and
// what failed.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/schema.h"

namespace engine {

class Table;

class Database {
 public:
  // Opens the directory itself (used directly on Linux, and under every alias).
  static std::shared_ptr<Database> open_directory(const std::string& directory);
  // Opens what an alias value names: "ODBC:<data source>" a server
  // database, anything else a directory.
  static std::shared_ptr<Database> open_location(const std::string& location);
  // Resolves an alias (see alias.h) and opens what it names.
  static std::shared_ptr<Database> open_alias(const std::string& alias);

  virtual ~Database() = default;
  // The directory, or for a server database the alias value that names it.
  virtual const std::string& directory() const = 0;

  // Opens a table; the same open Table is shared by every caller of this
  // Database until the last reference goes.
  virtual std::shared_ptr<Table> open_table(const std::string& name) = 0;
  // Creates a new table (level 7, code page 1252, 4 KiB blocks unless its
  // records need larger ones) with its primary index (.PX) and one .XGn/.YGn
  // pair per secondary index, n = 0, 1, ... in the order of schema.indexes.
  // Secondary indexes need a primary key. Fixed-size fields may give size 0.
  // Fails, leaving no file behind, if the table exists or the schema is unusable.
  virtual void create_table(const std::string& name, const TableSchema& schema) = 0;
  virtual bool table_exists(const std::string& name) const = 0;
};

// While one is alive, every table opened stays open after its last cursor
// closes, until the last such scope ends. A window that closes and opens the
// same tables again (switching declarant) then finds them open, with their
// blocks cached, instead of opening and reading every file again. Changes are
// still saved when each cursor closes, and another process's saves are still
// seen (see paradox_table.h). Meant for the length of one window: the files
// stay open, which on Windows keeps other programs from deleting them.
class KeepTablesOpen {
 public:
  KeepTablesOpen();
  ~KeepTablesOpen();
  KeepTablesOpen(const KeepTablesOpen&) = delete;
  KeepTablesOpen& operator=(const KeepTablesOpen&) = delete;
};

// While one is alive on a thread, a Paradox table that took its shared reader
// lock keeps it when a read ends, until the outermost scope ends: opening the
// several tables of a view then costs one lock and one unlock per table
// instead of two lock calls for every step that reads a block. Another
// process's save of such a table waits meanwhile, so it is meant for a short
// run of reads (the opening of a view), never for the length of a window.
// Before this thread waits for any table lock, it lets go of the locks kept
// this way, so they never make two processes wait for each other.
class OneReadLockPerTable {
 public:
  OneReadLockPerTable();
  ~OneReadLockPerTable();
  OneReadLockPerTable(const OneReadLockPerTable&) = delete;
  OneReadLockPerTable& operator=(const OneReadLockPerTable&) = delete;
};

// Holds the table until the last KeepTablesOpen scope ends; nothing when none
// is alive. A server database keeps its tables, and with them its connection,
// this way.
void keep_while_scoped(const std::shared_ptr<Table>& table);

// Names the outermost KeepTablesOpen scope alive (one call of the library),
// a new number for each; 0 when none is.
uint64_t keep_scope();

}  // namespace engine
