#include "platform/engine/server_database.h"

#include "platform/engine/dbi.h"
#include "platform/engine/directory_files.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/names.h"
#include "platform/engine/server_table.h"
#include "platform/engine/server_types.h"

namespace engine {
namespace {

// The engine's error code for what the server reports.
int code_of(const std::string& sqlstate) {
  if (sqlstate == "23505") return DBIERR_KEYVIOL;
  if (sqlstate == "55P03" || sqlstate == "40P01" || sqlstate == "40001") return DBIERR_LOCKED;
  if (sqlstate == "42P01") return DBIERR_NOSUCHTABLE;
  if (sqlstate.rfind("08", 0) == 0 || sqlstate.rfind("28", 0) == 0 || sqlstate == "3D000" ||
      sqlstate.rfind("57P", 0) == 0 || sqlstate.rfind("IM", 0) == 0 || sqlstate == "HYT00" || sqlstate == "57014" ||
      sqlstate == "HYT01")
    return DBIERR_SERVER;
  return DBIERR_WRITEERR;
}

odbc::Settings settings() {
  odbc::Settings s;
  s.connect_timeout_s = 10;
  s.statement_timeout_s = 30;
  s.lock_timeout_s = 5;
  s.classify = code_of;
  return s;
}

std::string table_label(const std::string& name) { return table_stem(name) + ".db"; }

// What a user can do something with, from the driver's words for a failed
// connection; empty when they say nothing we know.
std::string connect_reason(const std::string& message) {
  auto has = [&](const char* words) { return message.find(words) != std::string::npos; };
  if (has("password authentication failed") || has("no password supplied") || has("authentication failed"))
    return "de server weigert de aanmelding (gebruikersnaam of wachtwoord in de instellingen van de gegevensbron)";
  if (has("database \"") && has("does not exist")) return "de database van de gegevensbron bestaat niet op de server";
  if (has("Connection refused") || has("timeout expired") || has("could not connect") || has("Name or service not known") ||
      has("could not translate host name") || has("No route to host"))
    return "de databaseserver is niet bereikbaar; staat de server aan en is het netwerk in orde?";
  if (has("Data source name not found") || has("[IM002]"))
    return "deze gegevensbron is niet ingesteld in ODBC op deze computer";
  return "";
}

// The connection, or a DbError that puts the reason in Dutch first.
std::unique_ptr<odbc::Connection> connect_to(const std::string& dsn) {
  try {
    return std::make_unique<odbc::Connection>(dsn, settings());
  } catch (const base::DbError& e) {
    const std::string message = e.what();
    const std::string reason = connect_reason(message);
    const size_t colon = message.find(": ");
    if (reason.empty() || colon == std::string::npos) throw;
    throw base::DbError(message.substr(0, colon) + ": " + reason + " (" + message.substr(colon + 2) + ")", e.code());
  }
}

}  // namespace

bool names_data_source(const std::string& alias_value) {
  const std::string prefix = kOdbcPrefix;
  return alias_value.size() >= prefix.size() && same_name(alias_value.substr(0, prefix.size()), prefix);
}

std::string quoted(const std::string& identifier) {
  std::string out = "\"";
  for (char c : identifier) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::shared_ptr<ServerDatabase> ServerDatabase::connect(const std::string& dsn, const std::string& location) {
  return std::make_shared<ServerDatabase>(dsn, location.empty() ? std::string(kOdbcPrefix) + dsn : location);
}

ServerDatabase::ServerDatabase(const std::string& dsn, const std::string& location) : dsn_(dsn), location_(location) {
  IdleConnection idle = take_idle_connection(dsn);
  if (!idle.connection) {
    connection_ = connect_to(dsn);
    return;
  }
  connection_ = std::move(idle.connection);
  known_ = std::move(idle.facts);
}

ServerDatabase::~ServerDatabase() {
  // At process end the driver may be gone: not a word to it.
  if (server_connections_left_to_the_system()) {
    (void)connection_.release();
    return;
  }
  // Changes not saved yet are saved as a closing cursor saves them; a
  // commit that fails is rolled back (Connection::commit).
  try {
    if (connection_ && connection_->in_transaction() && !connection_->broken())
      connection_->commit("De wijzigingen konden niet worden opgeslagen");
  } catch (...) {
  }
  try {
    if (connection_) keep_idle_connection(dsn_, IdleConnection{std::move(connection_), std::move(known_)});
  } catch (...) {
  }
}

void ServerDatabase::check_known_facts() {
  // Checked once in each call of the library (each outermost
  // KeepTablesOpen scope), and elsewhere whenever no table is open.
  const uint64_t scope = keep_scope();
  bool resumed = scope != checked_scope_;
  if (scope == 0) {
    resumed = true;
    for (const auto& [key, table] : open_) resumed = resumed && table.expired();
  }
  if (!resumed) return;
  if (known_.tables.empty()) {
    checked_scope_ = scope;
    return;
  }
  std::vector<std::string> names;
  for (const auto& [key, table] : known_.tables) names.push_back(table.server_name);
  // Often the first statement after a pause, on a kept connection: one the
  // server dropped meanwhile is replaced here by a fresh login (read()
  // repeats it once).
  const std::string now = read([&](odbc::Connection& c) { return catalog_fingerprint(c, names); });
  checked_scope_ = scope;
  if (now == known_.fingerprint) return;
  // Tables opened on the old facts are not handed out again; whoever still
  // holds one keeps it to the end of its use. The statements prepared on
  // the old tables are prepared anew, so none keeps an old table's columns.
  known_ = CatalogFacts{};
  open_.clear();
  connection().forget_statements();
}

odbc::Connection& ServerDatabase::connection() {
  if (connection_->broken()) {
    std::unique_ptr<odbc::Connection> fresh = connect_to(dsn_);
    connection_ = std::move(fresh);
  }
  return *connection_;
}

void ServerDatabase::save(const std::string& context) {
  if (!connection_->in_transaction()) return;
  connection_->commit(context + ": de wijzigingen konden niet worden opgeslagen op de server");
}

std::string ServerDatabase::server_name(const std::string& name) const {
  if (name.empty() || name.find_first_of("/\\:\"") != std::string::npos)
    throw base::DbError("'" + name + "': not a table name");
  const std::string stem = table_stem(name);
  auto* self = const_cast<ServerDatabase*>(this);
  std::vector<std::string> found = self->read([&](odbc::Connection& c) {
    odbc::Statement& s = c.statement(
        "SELECT relname FROM pg_class WHERE relkind IN ('r', 'p') AND relnamespace = "
        "CAST(current_schema() AS regnamespace) AND lower(relname) = lower(CAST(? AS text)) ORDER BY relname");
    s.execute({stem}, table_label(name) + ": de tabel kon niet worden gezocht op de server");
    std::vector<std::string> names;
    while (s.fetch()) names.push_back(s.get(0).value_or(""));
    s.close();
    return names;
  });
  for (const auto& n : found)
    if (n == stem) return n;
  for (const auto& n : found)
    if (same_name(n, stem)) return n;
  throw base::DbError(table_label(name) + ": table not found on the server (data source " + dsn_ + ")",
                      DBIERR_NOSUCHTABLE);
}

const CatalogTable* ServerDatabase::known(const std::string& name) {
  const std::string key = upper_name(table_stem(name));
  auto it = known_.tables.find(key);
  if (it != known_.tables.end()) return &it->second;
  // The host's tables are read from the catalog together the first time,
  // any other table by itself.
  std::vector<std::string> stems{table_stem(name)};
  if (!known_.host_tables_read) {
    for (const auto& host : host_table_schemas()) stems.push_back(table_stem(host.name));
    known_.host_tables_read = true;
  }
  read([&](odbc::Connection& c) {
    std::map<std::string, CatalogTable> found = read_catalog(c, stems);
    for (auto& [k, entry] : found) known_.tables.emplace(k, entry);
    // What the facts were read from, so that a connection kept for a later
    // call can tell whether they still hold.
    std::vector<std::string> names;
    for (const auto& [k, entry] : known_.tables) names.push_back(entry.server_name);
    known_.fingerprint = catalog_fingerprint(c, names);
    return 0;
  });
  it = known_.tables.find(key);
  return it == known_.tables.end() ? nullptr : &it->second;
}

std::shared_ptr<Table> ServerDatabase::open_table(const std::string& name) {
  if (name.empty() || name.find_first_of("/\\:\"") != std::string::npos)
    throw base::DbError("'" + name + "': not a table name");
  check_known_facts();
  const std::string key = upper_name(table_stem(name));
  auto it = open_.find(key);
  if (it != open_.end())
    if (auto table = it->second.lock()) {
      keep_while_scoped(table);
      return table;
    }
  const CatalogTable* k = known(name);
  if (!k)
    throw base::DbError(table_label(name) + ": table not found on the server (data source " + dsn_ + ")",
                        DBIERR_NOSUCHTABLE);
  if (!k->schema) throw base::DbError(k->fault, DBIERR_DAMAGED);
  auto table = std::make_shared<ServerTable>(shared_from_this(), k->server_name, k->schema);
  open_[key] = table;
  // Kept for the window's length, as the tables in a directory are: the
  // connection then lasts from the opening until the window closes.
  keep_while_scoped(table);
  return table;
}

bool ServerDatabase::table_exists(const std::string& name) const {
  auto* self = const_cast<ServerDatabase*>(this);
  self->check_known_facts();
  if (known_.tables.count(upper_name(table_stem(name)))) return true;
  try {
    server_name(name);
    return true;
  } catch (const base::DbError& e) {
    if (e.code() == DBIERR_NOSUCHTABLE) return false;
    throw;
  }
}

void ServerDatabase::create_table(const std::string& name, const TableSchema& schema) {
  const std::string label = table_label(name);
  if (table_exists(name)) throw base::DbError(label + ": table exists already on the server");
  const std::string table = table_stem(name);
  TableSchema named = schema;
  named.table_name = label;
  if (schema.key_fields < 1 || schema.key_fields > static_cast<int>(schema.fields.size()))
    throw base::DbError(label + ": a table on a database server needs a primary key");
  std::string create = "CREATE TABLE " + quoted(table) + " (";
  for (const FieldDef& f : schema.fields) {
    // Text sorts and compares by its bytes, as in the Paradox tables.
    const char* collation = f.type == FieldType::Alpha ? " COLLATE \"C\"" : "";
    create += quoted(f.name) + " " + server_column_type(named, f) + collation + ", ";
  }
  std::string key;
  for (int i = 0; i < schema.key_fields; ++i) key += (i ? ", " : "") + quoted(schema.fields[i].name);
  create += "PRIMARY KEY (" + key + "))";
  std::vector<std::string> statements{create};
  for (const IndexDef& ix : schema.indexes) {
    if (!ix.case_sensitive)
      throw base::DbError(label + ": index '" + ix.name + "': a case-insensitive index is not kept on a database server");
    std::string fields;
    for (const auto& f : ix.fields) {
      named.require_field(f);
      fields += (fields.empty() ? "" : ", ") + quoted(f);
    }
    // The key fields after the index's own give the server's index the
    // cursor's order, so a walk through it needs no sort.
    for (int i = 0; i < schema.key_fields; ++i) {
      bool listed = false;
      for (const auto& f : ix.fields) listed = listed || same_name(f, schema.fields[i].name);
      if (!listed) fields += ", " + quoted(schema.fields[i].name);
    }
    statements.push_back("CREATE INDEX " + quoted(table + "_" + ix.name) + " ON " + quoted(table) + " (" + fields + ")");
  }
  change([&](odbc::Connection& c) {
    for (const auto& sql : statements) c.run(sql, label + ": de tabel kon niet worden gemaakt op de server");
    return 0;
  });
  save(label);
}

}  // namespace engine
