#include "platform/engine/server_table.h"

#include "platform/engine/dbi.h"
#include "platform/engine/names.h"
#include "platform/engine/server_cursor.h"
#include "platform/engine/server_types.h"

namespace engine {
namespace {

struct CatalogIndex {
  std::string name;
  bool primary = false;
  std::vector<std::string> fields;
};

std::vector<FieldDef> read_fields(odbc::Connection& c, const std::string& table, const std::string& label) {
  odbc::Statement& s = c.statement(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attidentity <> '' FROM pg_attribute a "
      "WHERE a.attrelid = CAST(CAST(? AS text) AS regclass) AND a.attnum > 0 AND NOT a.attisdropped "
      "ORDER BY a.attnum");
  s.execute({quoted(table)}, label + ": de velden konden niet worden gelezen op de server");
  std::vector<FieldDef> fields;
  while (s.fetch()) {
    const std::string name = s.get(0).value_or("");
    const std::string type = s.get(1).value_or("");
    const bool identity = s.get(2).value_or("0") == "1";
    std::optional<FieldDef> f = field_from_server(name, type, identity);
    if (!f) {
      s.close();
      throw base::DbError(label + ": field '" + name + "' has a type (" + type + ") this program cannot read",
                          DBIERR_DAMAGED);
    }
    fields.push_back(*f);
  }
  s.close();
  return fields;
}

std::vector<CatalogIndex> read_indexes(odbc::Connection& c, const std::string& table, const std::string& label) {
  odbc::Statement& s = c.statement(
      "SELECT c.relname, i.indisprimary, a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
      "CROSS JOIN LATERAL unnest(CAST(i.indkey AS int2[])) WITH ORDINALITY AS k(attnum, n) "
      "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
      "WHERE i.indrelid = CAST(CAST(? AS text) AS regclass) ORDER BY i.indisprimary DESC, c.relname, k.n");
  s.execute({quoted(table)}, label + ": de indexen konden niet worden gelezen op de server");
  std::vector<CatalogIndex> out;
  while (s.fetch()) {
    const std::string name = s.get(0).value_or("");
    if (out.empty() || out.back().name != name) {
      out.push_back(CatalogIndex{name, s.get(1).value_or("0") == "1", {}});
    }
    out.back().fields.push_back(s.get(2).value_or(""));
  }
  s.close();
  return out;
}

// The schema as the Paradox table has it: the primary key's fields first,
// each secondary index under its own name (the server's carries the table's
// name before it) with the key fields it adds for the order left off.
std::shared_ptr<TableSchema> schema_from(const std::string& table, const std::string& label,
                                         std::vector<FieldDef> fields, const std::vector<CatalogIndex>& indexes) {
  auto schema = std::make_shared<TableSchema>();
  schema->table_name = label;
  schema->fields = std::move(fields);
  std::vector<std::string> key;
  for (const auto& ix : indexes)
    if (ix.primary) key = ix.fields;
  if (key.empty()) throw base::DbError(label + ": the table on the server has no primary key", DBIERR_DAMAGED);
  for (size_t i = 0; i < key.size(); ++i)
    if (i >= schema->fields.size() || !same_name(schema->fields[i].name, key[i]))
      throw base::DbError(label + ": the primary key on the server is not the table's first fields", DBIERR_DAMAGED);
  schema->key_fields = static_cast<int>(key.size());
  const std::string prefix = table + "_";
  for (const auto& ix : indexes) {
    if (ix.primary) continue;
    IndexDef def;
    def.name = ix.name.rfind(prefix, 0) == 0 ? ix.name.substr(prefix.size()) : ix.name;
    def.fields = ix.fields;
    // The trailing key fields the index carries for the order.
    size_t own = def.fields.size();
    size_t k = key.size();
    while (own > 1 && k > 0 && same_name(def.fields[own - 1], key[k - 1])) {
      --own;
      --k;
    }
    if (k == 0) def.fields.resize(own);
    schema->indexes.push_back(def);
  }
  return schema;
}

}  // namespace

std::shared_ptr<ServerTable> ServerTable::open(std::shared_ptr<ServerDatabase> db, const std::string& server_name) {
  const std::string label = server_name + ".db";
  std::shared_ptr<TableSchema> schema = db->read([&](odbc::Connection& c) {
    std::vector<FieldDef> fields = read_fields(c, server_name, label);
    return schema_from(server_name, label, std::move(fields), read_indexes(c, server_name, label));
  });
  return std::make_shared<ServerTable>(std::move(db), server_name, std::move(schema));
}

ServerTable::ServerTable(std::shared_ptr<ServerDatabase> db, std::string server_name,
                         std::shared_ptr<const TableSchema> schema)
    : db_(std::move(db)), server_name_(std::move(server_name)), file_name_(server_name_ + ".db"),
      schema_(std::move(schema)) {
  for (const FieldDef& f : schema_->fields) select_list_ += quoted(f.name) + ", ";
  select_list_.resize(select_list_.size() - 2);
}

std::unique_ptr<Cursor> ServerTable::open_cursor(const std::string& index_name) {
  return std::make_unique<ServerCursor>(shared_from_this(), index_name);
}

}  // namespace engine
