#pragma once
// A database on a server, reached through an ODBC data source: the alias
// value "ODBC:<data source name>" (see alias.h). The tables have the fields,
// keys and indexes they have as Paradox files (money as numeric with four
// decimals, alpha as varchar of its length); cursors walk them in index
// order by keyset queries, changes go into a server transaction that
// DbiSaveChanges commits, and another workstation's change of the same row
// waits for the row lock or is refused (DBIERR_LOCKED), never lost.
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/errors.h"
#include "platform/engine/database.h"
#include "platform/engine/server_connections.h"
#include "platform/odbc/connection.h"

namespace engine {

class ServerTable;

// The error code for a failure of the server itself (down, login refused,
// no such database); the message says why.
constexpr int DBIERR_SERVER = 0x3E01;

// The prefix of an alias value that names a data source instead of a directory.
constexpr const char* kOdbcPrefix = "ODBC:";
bool names_data_source(const std::string& alias_value);

class ServerDatabase : public Database, public std::enable_shared_from_this<ServerDatabase> {
 public:
  // Connects to the data source (value without the prefix): takes the
  // connection kept since the last ServerDatabase on it closed (see
  // server_connections.h), else logs in; throws base::DbError
  // (DBIERR_SERVER) with the server's reason.
  // `location` is the alias value as written, which directory() gives back.
  static std::shared_ptr<ServerDatabase> connect(const std::string& dsn, const std::string& location = "");

  ServerDatabase(const std::string& dsn, const std::string& location);
  // Commits what is still pending, then hands the connection back to be
  // kept when it is clean.
  ~ServerDatabase() override;

  const std::string& directory() const override { return location_; }
  std::shared_ptr<Table> open_table(const std::string& name) override;
  void create_table(const std::string& name, const TableSchema& schema) override;
  bool table_exists(const std::string& name) const override;

  // The table's name on the server for a name as the library writes it
  // ("Verliezen.db", "verliezen"); throws DBIERR_NOSUCHTABLE.
  std::string server_name(const std::string& name) const;

  // The connection, made anew first when the server dropped it.
  odbc::Connection& connection();
  // Runs a read; one made on a connection the server had dropped meanwhile
  // is repeated once on a new one.
  template <typename Step>
  auto read(Step&& step) -> decltype(step(std::declval<odbc::Connection&>()));
  // Runs a change inside the transaction (begun if none is open); when it
  // fails, what it did is undone and the earlier changes stay pending.
  template <typename Step>
  auto change(Step&& step) -> decltype(step(std::declval<odbc::Connection&>()));
  // Commits the pending changes (DbiSaveChanges); context names the table.
  void save(const std::string& context);

 private:
  template <typename Step>
  auto change_step(Step& step) -> decltype(step(std::declval<odbc::Connection&>()));

  std::string dsn_;
  std::string location_;
  std::unique_ptr<odbc::Connection> connection_;
  std::map<std::string, std::weak_ptr<Table>> open_;
  // What the catalog said of each table opened before, so that opening it
  // again costs no round trip; the table's entry, read from the catalog when
  // it is not known yet; nullptr when the server has no such table.
  const CatalogTable* known(const std::string& name);
  // At the first opening in each call of the library, and outside a call
  // whenever no table is open: forgets the facts (and the tables opened on
  // them) when the catalog changed since they were read (a table dropped,
  // made anew or altered by another program), so that they are read again.
  void check_known_facts();
  uint64_t checked_scope_ = 0;
  CatalogFacts known_;
};

std::string quoted(const std::string& identifier);

template <typename Step>
auto ServerDatabase::read(Step&& step) -> decltype(step(std::declval<odbc::Connection&>())) {
  odbc::Connection& c = connection();
  const bool alone = !c.in_transaction();
  try {
    return step(c);
  } catch (const base::DbError&) {
    if (!alone || !c.broken()) throw;
  }
  return step(connection());
}

template <typename Step>
auto ServerDatabase::change(Step&& step) -> decltype(step(std::declval<odbc::Connection&>())) {
  // With nothing pending, a change the dropped connection refused did
  // nothing on the server and is made once more on a new connection.
  if (!connection().in_transaction()) {
    try {
      return change_step(step);
    } catch (const base::DbError&) {
      if (!connection_->broken()) throw;
    }
  }
  return change_step(step);
}

template <typename Step>
auto ServerDatabase::change_step(Step& step) -> decltype(step(std::declval<odbc::Connection&>())) {
  odbc::Connection& c = connection();
  const bool pending = c.in_transaction();
  c.begin();
  if (pending) c.run("SAVEPOINT vz_step", "De wijziging kon niet worden begonnen");
  try {
    auto result = step(c);
    if (pending) c.run("RELEASE SAVEPOINT vz_step", "De wijziging kon niet worden afgerond");
    return result;
  } catch (...) {
    if (c.broken()) throw;
    if (pending) {
      try {
        c.run("ROLLBACK TO SAVEPOINT vz_step", "De wijziging kon niet worden teruggedraaid");
      } catch (...) {
        c.rollback();
      }
    } else {
      c.rollback();
    }
    throw;
  }
}

}  // namespace engine
