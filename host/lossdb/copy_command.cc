// lossdb copy: the host's four tables from one place to another (a directory
// and a server data source, either way), every row with its own numbers, so
// that an office can move its tables; afterwards both sides are read again
// and must hold the same rows. To a server the rows go in bulk, all four
// tables in one transaction that is committed only after both sides were
// compared, so a copy that fails leaves the server's tables empty.

#include <iostream>

#include "host/lossdb/commands.h"
#include "host/lossdb/location.h"
#include "host/lossdb/value_text.h"
#include "platform/base/errors.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/server_bulk_insert.h"
#include "platform/engine/server_database.h"
#include "platform/engine/server_table.h"
#include "platform/engine/table.h"

namespace lossdb {

namespace {

// Rows inserted between two saves: one save per row would make a copy to a
// server one round trip per row longer, one save at the end would keep a
// million rows in memory.
constexpr int64_t kRowsPerSave = 2000;
// A line on standard error after so many rows of a table, on long copies.
constexpr int64_t kRowsPerProgress = 100000;

void progress(const std::string& table, int64_t rows, uint64_t of) {
  std::cerr << "lossdb: " << table << ": " << rows << " of " << of << " rows copied" << std::endl;
}

void saved(engine::Cursor& cursor, const std::string& table, const std::string& where) {
  int rc = cursor.save_changes();
  if (rc != 0) throw CommandError("saving " + table + " in " + where + " failed (engine error " + std::to_string(rc) + ")");
}

// Refuses, before anything is written, when the destination holds a row of
// one of the tables: copy fills new or empty tables only.
void refuse_rows_at_destination(engine::Database& to, const std::string& where) {
  for (const engine::HostTable& table : engine::host_table_schemas()) {
    if (!to.table_exists(table.name)) continue;
    if (to.open_table(table.name)->open_cursor()->count() > 0) {
      throw CommandError(table.name + " in " + where +
                         " holds rows already; copy fills new or empty tables only. Nothing was copied.");
    }
  }
}

std::string row_text(const engine::Record& record, const engine::TableSchema& schema) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < schema.fields.size(); ++i)
    cells.push_back(field_text(record.get(static_cast<int>(i)), schema.fields[i].type));
  return csv_line(cells);
}

// The source table must have the host's fields, in order and of their types,
// so that every value has its place on the other side.
void refuse_other_structure(engine::Table& table, const engine::TableSchema& host, const std::string& where) {
  const engine::TableSchema& have = *table.schema();
  bool same = have.fields.size() == host.fields.size();
  for (size_t i = 0; same && i < host.fields.size(); ++i) {
    same = have.fields[i].name == host.fields[i].name && have.fields[i].type == host.fields[i].type;
  }
  if (!same) throw CommandError(table.name() + " in " + where + " does not have the host's fields; copy takes the host's tables only");
}

engine::Record target_record(const engine::Record& row, const std::shared_ptr<const engine::TableSchema>& schema) {
  // Field by field by value: the two sides may keep a row differently.
  engine::Record record = engine::Record::blank(schema);
  for (size_t i = 0; i < schema->fields.size(); ++i) {
    int f = static_cast<int>(i);
    if (!row.is_null(f)) record.set(f, row.get(f));
  }
  return record;
}

// Into a directory (or any other kind of table): by a cursor, in saves.
int64_t copy_rows(engine::Table& from, engine::Table& to, const std::string& table, const std::string& where) {
  auto source = from.open_cursor();
  const uint64_t total = source->count();
  auto target = to.open_cursor();
  auto target_schema = to.schema();
  engine::Table::View view(from);
  engine::Table::Change change(to);
  int64_t rows = 0;
  for (bool more = source->first(); more; more = source->next()) {
    target->insert(target_record(source->record(), target_schema));
    if (++rows % kRowsPerSave == 0) saved(*target, table, where);
    if (rows % kRowsPerProgress == 0) progress(table, rows, total);
  }
  saved(*target, table, where);
  return rows;
}

// Into a server table: in bulk, inside the server transaction, not committed.
int64_t copy_rows_in_bulk(engine::Table& from, engine::ServerTable& to, const std::string& table) {
  auto source = from.open_cursor();
  const uint64_t total = source->count();
  auto target_schema = to.schema();
  engine::Table::View view(from);
  engine::ServerBulkInsert bulk(to);
  for (bool more = source->first(); more; more = source->next()) {
    bulk.add(target_record(source->record(), target_schema));
    if (bulk.rows() % kRowsPerProgress == 0) progress(table, bulk.rows(), total);
  }
  bulk.finish();
  return bulk.rows();
}

// Reads both sides again in primary order: the same number of rows, each the
// same in every field (as lossdb dump prints them). The cursors go into
// `kept`: a server cursor commits what is pending when it closes, so they
// close only after the copy was committed or rolled back.
void compare_rows(engine::Table& from, engine::Table& to, const std::string& table,
                  std::vector<std::unique_ptr<engine::Cursor>>& kept) {
  kept.push_back(from.open_cursor());
  engine::Cursor* a = kept.back().get();
  kept.push_back(to.open_cursor());
  engine::Cursor* b = kept.back().get();
  const engine::TableSchema& sa = a->schema();
  const engine::TableSchema& sb = b->schema();
  bool more_a = a->first(), more_b = b->first();
  int64_t row = 0;
  while (more_a && more_b) {
    ++row;
    std::string ta = row_text(a->record(), sa), tb = row_text(b->record(), sb);
    if (ta != tb) throw CommandError(table + ": row " + std::to_string(row) + " differs after the copy: " + ta + " | " + tb);
    more_a = a->next();
    more_b = b->next();
  }
  if (more_a || more_b) throw CommandError(table + ": the two sides hold a different number of rows after the copy");
}

}  // namespace

std::vector<CopiedTable> copy_tables(const std::string& from_location, const std::string& to_location) {
  auto from = open_database(from_location);
  for (const engine::HostTable& table : engine::host_table_schemas()) {
    if (!from->table_exists(table.name)) throw CommandError("there is no table " + table.name + " in " + from_location);
    refuse_other_structure(*from->open_table(table.name), table.schema, from_location);
  }
  make_directory(to_location);
  auto to = open_database(to_location);
  refuse_rows_at_destination(*to, to_location);
  for (const engine::HostTable& table : engine::host_table_schemas()) {
    if (!to->table_exists(table.name)) to->create_table(table.name, table.schema);
  }
  std::vector<CopiedTable> copied;
  std::vector<std::unique_ptr<engine::Cursor>> compared;
  auto* server = dynamic_cast<engine::ServerDatabase*>(to.get());
  try {
    for (const engine::HostTable& table : engine::host_table_schemas()) {
      auto source = from->open_table(table.name);
      auto target = to->open_table(table.name);
      auto* server_table = dynamic_cast<engine::ServerTable*>(target.get());
      int64_t rows = server_table ? copy_rows_in_bulk(*source, *server_table, table.name)
                                  : copy_rows(*source, *target, table.name, to_location);
      compare_rows(*source, *target, table.name, compared);
      copied.push_back({table.name, rows});
    }
    if (server) server->save("lossdb copy");
  } catch (const std::exception& e) {
    if (!server) throw;
    // Nothing of it is committed: the server's tables stay empty. A server
    // that went away or stopped answering has rolled back by itself, and a
    // new connection to say so would only wait for it again.
    auto* db_error = dynamic_cast<const base::DbError*>(&e);
    if (!db_error || db_error->code() != engine::DBIERR_SERVER) {
      try {
        server->connection().rollback();
      } catch (...) {
      }
    }
    throw CommandError(std::string(e.what()) + "; nothing was copied, the tables in " + to_location + " are empty");
  }
  return copied;
}

}  // namespace lossdb
