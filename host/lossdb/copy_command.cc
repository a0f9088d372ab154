// lossdb copy: the host's four tables from one place to another (a directory
// and a server data source, either way), every row with its own numbers, so
// that an office can move its tables; afterwards both sides are read again
// and must hold the same rows.

#include "host/lossdb/commands.h"
#include "host/lossdb/location.h"
#include "host/lossdb/value_text.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/table.h"

namespace lossdb {

namespace {

// Rows inserted between two saves: one save per row would make a copy to a
// server one round trip per row longer, one save at the end would keep a
// million rows in memory.
constexpr int64_t kRowsPerSave = 2000;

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

int64_t copy_rows(engine::Table& from, engine::Table& to, const std::string& table, const std::string& where) {
  auto source = from.open_cursor();
  auto target = to.open_cursor();
  auto target_schema = to.schema();
  engine::Table::View view(from);
  engine::Table::Change change(to);
  int64_t rows = 0;
  for (bool more = source->first(); more; more = source->next()) {
    engine::Record row = source->record();
    // Field by field by value: the two sides may keep a row differently.
    engine::Record record = engine::Record::blank(target_schema);
    for (size_t i = 0; i < target_schema->fields.size(); ++i) {
      int f = static_cast<int>(i);
      if (!row.is_null(f)) record.set(f, row.get(f));
    }
    target->insert(record);
    if (++rows % kRowsPerSave == 0) saved(*target, table, where);
  }
  saved(*target, table, where);
  return rows;
}

// Reads both sides again in primary order: the same number of rows, each the
// same in every field (as lossdb dump prints them).
void compare_rows(engine::Table& from, engine::Table& to, const std::string& table) {
  auto a = from.open_cursor();
  auto b = to.open_cursor();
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
  for (const engine::HostTable& table : engine::host_table_schemas()) {
    auto source = from->open_table(table.name);
    auto target = to->open_table(table.name);
    int64_t rows = copy_rows(*source, *target, table.name, to_location);
    compare_rows(*source, *target, table.name);
    copied.push_back({table.name, rows});
  }
  return copied;
}

}  // namespace lossdb
