#include "platform/engine/database.h"

#include <map>
#include <optional>
#include <vector>

#include "platform/base/errors.h"
#include "platform/engine/alias.h"
#include "platform/engine/dbi.h"
#include "platform/engine/directory_files.h"
#include "platform/engine/names.h"
#include "platform/engine/paradox_table.h"
#include "platform/engine/server_database.h"

namespace engine {
namespace {

// The tables held open while a KeepTablesOpen scope is alive.
struct KeptTables {
  int depth = 0;
  uint64_t scopes = 0;  // outermost scopes begun so far
  std::vector<std::shared_ptr<Table>> tables;
  void hold(const std::shared_ptr<Table>& table) {
    if (depth == 0) return;
    for (const auto& t : tables)
      if (t == table) return;
    tables.push_back(table);
  }
};
KeptTables& kept_tables() {
  static KeptTables kept;
  return kept;
}

// A directory of Paradox tables. Open tables are shared while anyone holds them.
class DirectoryDatabase : public Database {
 public:
  explicit DirectoryDatabase(std::string directory) : directory_(std::move(directory)) {
    // "dir" and "dir/" are one directory, so they share their open tables.
    while (directory_.size() > 1 && (directory_.back() == '/' || directory_.back() == '\\') &&
           directory_[directory_.size() - 2] != ':')
      directory_.pop_back();
  }

  const std::string& directory() const override { return directory_; }

  std::shared_ptr<Table> open_table(const std::string& name) override {
    // A table this process has open already is found by the name asked for,
    // without listing the directory; its file must still be there, which the
    // open file tells without a search by name (a table deleted meanwhile is
    // then looked for in the listing, and not found). Inside
    // one ListingScope it is looked for once: the scope's listing, which
    // serves every other search there, would show it all the same. The key
    // of a name asked before is remembered, so a statement run again does
    // no name work but the search.
    auto& asked = asked_tables();
    const uint64_t scope = listing_scope();
    auto hit = asked.end();
    for (const auto& [n, k] : asked_keys_)
      if (n == name) {
        hit = asked.find(k);
        break;
      }
    if (hit != asked.end())
      if (auto table = hit->second.table.lock())
        if ((scope != 0 && hit->second.seen_in_scope == scope) || table->file_still_there()) {
          hit->second.seen_in_scope = scope;
          kept_tables().hold(table);
          return table;
        }
    const std::string file = file_name(name);
    const std::string asked_key = upper_name(join_path(directory_, file));
    remember_key(name, asked_key);
    hit = asked.find(asked_key);
    if (hit != asked.end()) {
      if (auto table = hit->second.table.lock())
        if ((scope != 0 && hit->second.seen_in_scope == scope) || table->file_still_there()) {
          hit->second.seen_in_scope = scope;
          kept_tables().hold(table);
          return table;
        }
      asked.erase(hit);
    }
    // One listing serves the search for the table and for its index files.
    const std::vector<std::string> names = list_directory(directory_);
    std::optional<std::string> found;
    for (const auto& n : names)
      if (same_name(n, file)) {
        found = n;
        break;
      }
    if (!found)
      throw base::DbError(file + ": table not found in " + directory_, DBIERR_NOSUCHTABLE);
    // One open table per file in the whole process, so every Database on
    // the same directory sees the same buffered changes.
    const std::string key = upper_name(join_path(directory_, *found));
    auto& open = open_tables();
    auto it = open.find(key);
    if (it != open.end())
      if (auto table = it->second.lock()) {
        asked[asked_key] = Asked{table, scope};
        kept_tables().hold(table);
        return table;
      }
    std::shared_ptr<Table> table = ParadoxTable::open(directory_, *found, &names);
    kept_tables().hold(table);
    open[key] = table;
    asked[asked_key] = Asked{table, scope};
    return table;
  }

  void create_table(const std::string& name, const TableSchema& schema) override {
    const std::string file = file_name(name);
    if (find_file(directory_, file)) throw base::DbError(file + ": table exists already in " + directory_);
    forget_listing(directory_);
    ParadoxTable::create(directory_, file, schema);
  }

  bool table_exists(const std::string& name) const override {
    return find_file(directory_, file_name(name)).has_value();
  }

 private:
  static std::string file_name(const std::string& name) {
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..")
      throw base::DbError("'" + name + "': not a table name");
    return table_stem(name) + ".db";
  }

  // The key of asked_tables() for a name as asked, for the last few names.
  void remember_key(const std::string& name, const std::string& key) {
    for (auto& [n, k] : asked_keys_)
      if (n == name) {
        k = key;
        return;
      }
    if (asked_keys_.size() >= 16) asked_keys_.erase(asked_keys_.begin());
    asked_keys_.emplace_back(name, key);
  }
  std::vector<std::pair<std::string, std::string>> asked_keys_;

  // An open table by the name it was asked for.
  struct Asked {
    std::weak_ptr<Table> table;
    uint64_t seen_in_scope = 0;  // the ListingScope in which the file was last found (0: none)
  };
  static std::map<std::string, Asked>& asked_tables() {
    static std::map<std::string, Asked> tables;
    return tables;
  }

  static std::map<std::string, std::weak_ptr<Table>>& open_tables() {
    static std::map<std::string, std::weak_ptr<Table>> tables;
    return tables;
  }

  std::string directory_;
};

}  // namespace

void keep_while_scoped(const std::shared_ptr<Table>& table) { kept_tables().hold(table); }

KeepTablesOpen::KeepTablesOpen() {
  KeptTables& kept = kept_tables();
  if (kept.depth++ == 0) ++kept.scopes;
}

uint64_t keep_scope() {
  const KeptTables& kept = kept_tables();
  return kept.depth > 0 ? kept.scopes : 0;
}

KeepTablesOpen::~KeepTablesOpen() {
  KeptTables& kept = kept_tables();
  if (--kept.depth > 0) return;
  // Last out: the tables close now unless a cursor still holds them.
  std::vector<std::shared_ptr<Table>> closing;
  closing.swap(kept.tables);
}

std::shared_ptr<Database> Database::open_directory(const std::string& directory) {
  if (directory.empty() || !is_directory(directory))
    throw base::DbError("Database directory '" + directory + "' not found", DBIERR_UNKNOWNDB);
  return std::make_shared<DirectoryDatabase>(directory);
}

std::shared_ptr<Database> Database::open_location(const std::string& location) {
  if (names_data_source(location))
    return ServerDatabase::connect(location.substr(std::string(kOdbcPrefix).size()), location);
  return open_directory(location);
}

std::shared_ptr<Database> Database::open_alias(const std::string& alias) {
  auto dir = resolve_alias(alias);
  if (!dir) throw base::DbError("Alias '" + alias + "' unknown", DBIERR_UNKNOWNDB);
  return open_location(*dir);
}

}  // namespace engine
