/*
 * Builds table definitions from the PostgreSQL catalog, and gives out cursors over the tables
 * opened with them. read_catalog runs one query for fields and one for indexes, groups the rows by
 * table, and has schema_from join the two into a schema. What makes a table unusable is stored as
 * a fault in its entry, which ServerDatabase::open_table throws when that table is asked for.
 * catalog_fingerprint condenses the same kind of facts into one digest, which ServerDatabase
 * compares later to learn whether the schemas it holds still apply.
 */
#include "platform/engine/server_table.h"

#include <map>

#include "platform/engine/dbi.h"
#include "platform/engine/names.h"
#include "platform/engine/server_cursor.h"
#include "platform/engine/server_types.h"

namespace engine {
namespace {

// One index as the catalog lists it, its fields in index order, with any key fields added for the
// order still at the end.
struct CatalogIndex {
  std::string name;
  bool primary = false;
  std::vector<std::string> fields;
};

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
  // The schema records the key only as a count of leading fields, so a key in another place or
  // order cannot be expressed and is refused.
  for (size_t i = 0; i < key.size(); ++i)
    if (i >= schema->fields.size() || !same_name(schema->fields[i].name, key[i]))
      throw base::DbError(label + ": the primary key on the server is not the table's first fields", DBIERR_DAMAGED);
  schema->key_fields = static_cast<int>(key.size());
  const std::string prefix = table + "_";
  for (const auto& ix : indexes) {
    if (ix.primary) continue;
    IndexDef def;
    // For table "orders", index "orders_date" becomes "date"; a name without that prefix is kept
    // whole.
    def.name = ix.name.rfind(prefix, 0) == 0 ? ix.name.substr(prefix.size()) : ix.name;
    def.fields = ix.fields;
    // The trailing key fields the index carries for the order.
    size_t own = def.fields.size();
    size_t k = key.size();
    // Compares backwards from the end of both lists. With key (a, b), index (d, a, b) ends with
    // own 1 and k 0 and is cut to (d). Index (d, b) stops with k 1, so it lacks the full key at
    // its end and stays whole. At least one field is always left.
    while (own > 1 && k > 0 && same_name(def.fields[own - 1], key[k - 1])) {
      --own;
      --k;
    }
    if (k == 0) def.fields.resize(own);
    schema->indexes.push_back(def);
  }
  return schema;
}

// An array of text for a parameter: {"a","b"}.
std::string text_array(const std::vector<std::string>& items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) {
    out += i ? ",\"" : "\"";
    for (char c : items[i]) {
      // Quotes keep commas and braces inside an item; a quote or backslash within it needs the
      // escape, or the server would split or reject the array.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::map<std::string, CatalogTable> read_catalog(odbc::Connection& c, const std::vector<std::string>& stems) {
  std::vector<std::string> lowered;
  for (const auto& s : stems) lowered.push_back(lower(s));
  const odbc::Text names = text_array(lowered);
  const std::string context = "De tabellen konden niet worden gelezen op de server";
  // Every field of the tables asked for, by table.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> types;  // relname -> (field, type)
  std::map<std::string, std::vector<bool>> identities;
  std::map<std::string, std::vector<FieldDef>> fields;
  std::map<std::string, std::string> bad;  // a field of a type we cannot read
  {
    // Positive attnum leaves out system columns, and dropped ones are skipped too. The order by
    // attnum gives the field order that schema_from checks the key against.
    odbc::Statement& s = c.statement(
        "SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod), a.attidentity <> '' "
        "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
        "WHERE c.relkind IN ('r', 'p') AND c.relnamespace = CAST(current_schema() AS regnamespace) "
        "AND lower(c.relname) = ANY (CAST(? AS text[])) AND a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY c.relname, a.attnum");
    s.execute({names}, context);
    while (s.fetch()) {
      const std::string table = s.get(0).value_or("");
      const std::string name = s.get(1).value_or("");
      const std::string type = s.get(2).value_or("");
      std::optional<FieldDef> f = field_from_server(name, type, s.get(3).value_or("0") == "1");
      if (f) fields[table].push_back(*f);
      else if (!bad.count(table)) bad[table] = "field '" + name + "' has a type (" + type + ") this program cannot read";
    }
    s.close();
  }
  std::map<std::string, std::vector<CatalogIndex>> indexes;
  {
    odbc::Statement& s = c.statement(
        "SELECT t.relname, c.relname, i.indisprimary, a.attname FROM pg_index i "
        "JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_class t ON t.oid = i.indrelid "
        "CROSS JOIN LATERAL unnest(CAST(i.indkey AS int2[])) WITH ORDINALITY AS k(attnum, n) "
        "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
        "WHERE t.relnamespace = CAST(current_schema() AS regnamespace) AND lower(t.relname) = ANY (CAST(? AS text[])) "
        "ORDER BY t.relname, i.indisprimary DESC, c.relname, k.n");
    s.execute({names}, context);
    while (s.fetch()) {
      const std::string table = s.get(0).value_or("");
      const std::string name = s.get(1).value_or("");
      auto& list = indexes[table];
      // Each row is one field of an index, so a new entry starts when the name changes. This
      // relies on the query's order, which keeps an index's rows together and its fields in
      // sequence.
      if (list.empty() || list.back().name != name) list.push_back(CatalogIndex{name, s.get(2).value_or("0") == "1", {}});
      list.back().fields.push_back(s.get(3).value_or(""));
    }
    s.close();
  }
  std::map<std::string, CatalogTable> out;
  for (auto& [table, f] : fields) {
    const std::string label = table + ".db";
    CatalogTable entry;
    entry.server_name = table;
    auto b = bad.find(table);
    if (b != bad.end()) {
      entry.fault = label + ": " + b->second;
    } else {
      // Caught per table, so that one without a usable key does not stop the others from being
      // read.
      try {
        entry.schema = schema_from(table, label, f, indexes[table]);
      } catch (const base::DbError& e) {
        entry.fault = e.what();
      }
    }
    // A name in the exact case asked for wins over one that differs in case only.
    const std::string key = upper_name(table);
    bool exact = false;
    for (const auto& st : stems) exact = exact || st == table;
    // With "Orders" and "orders" both on the server and "orders" asked for, both share one key:
    // "Orders" is stored first, then replaced by the exact match.
    if (!out.count(key) || exact) out[key] = entry;
  }
  return out;
}

std::string catalog_fingerprint(odbc::Connection& c, const std::vector<std::string>& server_names) {
  // The oid is included so that a table dropped and made anew with the same definition still
  // changes the digest. The sorted aggregates make equal facts give equal text.
  odbc::Statement& s = c.statement(
      "SELECT md5(COALESCE(string_agg(t.entry, ';' ORDER BY t.entry), '')) FROM (SELECT CAST(c.oid AS text) || ' ' "
      "|| c.relname || ' ' || COALESCE((SELECT string_agg(a.attname || ' ' || format_type(a.atttypid, a.atttypmod) "
      "|| ' ' || CAST(a.attidentity AS text), ',' ORDER BY a.attnum) FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 "
      "AND NOT a.attisdropped), '') || ' ' || COALESCE((SELECT string_agg(CAST(CAST(i.indexrelid AS regclass) AS text) "
      "|| ' ' || CAST(i.indkey AS text) || ' ' || CAST(i.indisprimary AS text), ',' ORDER BY i.indexrelid) FROM "
      "pg_index i WHERE i.indrelid = c.oid), '') AS entry FROM pg_class c WHERE c.relkind IN ('r', 'p') AND "
      "c.relnamespace = CAST(current_schema() AS regnamespace) AND c.relname = ANY (CAST(? AS text[]))) AS t");
  s.execute({text_array(server_names)}, "De tabellen konden niet worden nagekeken op de server");
  std::string digest = s.fetch() ? s.get(0).value_or("") : "";
  s.close();
  return digest;
}

ServerTable::ServerTable(std::shared_ptr<ServerDatabase> db, std::string server_name,
                         std::shared_ptr<const TableSchema> schema)
    : db_(std::move(db)), server_name_(std::move(server_name)), file_name_(server_name_ + ".db"),
      schema_(std::move(schema)) {
  for (const FieldDef& f : schema_->fields) select_list_ += quoted(f.name) + ", ";
  // Cuts the last ", ". This needs at least one field, which schema_from ensures by refusing a
  // table without a key.
  select_list_.resize(select_list_.size() - 2);
}

std::unique_ptr<Cursor> ServerTable::open_cursor(const std::string& index_name) {
  // The cursor shares ownership of the table, so the table must itself be held by a shared_ptr, as
  // open_table makes it.
  return std::make_unique<ServerCursor>(shared_from_this(), index_name);
}

}  // namespace engine
