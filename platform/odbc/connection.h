#pragma once
// One connection to an ODBC data source, named by its DSN alone: the server,
// the database and the login stay in the driver's own configuration, so
// nothing of ours holds or shows a password.
//
//   odbc::Connection c("Verliezen", settings);
//   odbc::Statement& s = c.statement("SELECT \"NR\" FROM \"Verliezen\" WHERE \"ID\" = CAST(? AS integer)");
//   s.execute({"7"});
//   while (s.fetch()) use(s.get(0));
//
// Parameters and columns travel as text (Windows-1252 here, UTF-16 at the
// driver); a statement casts its parameters to the types it needs. Every
// failure throws base::DbError: the caller's context in Dutch, then what the
// server said; the error code comes from Settings::classify. A connection the
// server dropped is marked broken(); the caller then makes a new one.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace odbc {

using Text = std::optional<std::string>;  // nullopt: SQL NULL

struct Settings {
  int connect_timeout_s = 10;
  int statement_timeout_s = 30;  // a statement the server does not finish in time is cancelled
  int lock_timeout_s = 5;        // a row another connection keeps locked is waited for this long
  // The error code for a SQLSTATE ("23505", "08001", ...); 1 when not given.
  std::function<int(const std::string& sqlstate)> classify;
};

enum class ColumnKind { Int, Float, Bool, Text };

class Connection;

class Statement {
 public:
  Statement(Connection& connection, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Runs the statement with one value for each '?', in order; `context` says
  // in Dutch what was being done, for the error message.
  void execute(const std::vector<Text>& params, const std::string& context);
  int64_t rows_changed();
  int column_count();
  ColumnKind column_kind(int column);
  bool fetch();
  Text get(int column);  // 0-based, of the row fetched last
  void close();          // ends the rows of the last execution

 private:
  [[noreturn]] void fail(const std::string& context);
  Connection& connection_;
  void* handle_ = nullptr;
  std::string context_;
  bool no_rows_ = false;  // the last execution changed and returned nothing
  friend class Connection;
};

class Connection {
 public:
  Connection(const std::string& dsn, Settings settings);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::string& dsn() const { return dsn_; }

  // Prepared once and kept while the connection lasts.
  Statement& statement(const std::string& sql);
  // Lets the prepared statements go (the tables they name were made anew),
  // so that each is prepared again at its next use.
  void forget_statements() { statements_.clear(); }
  // Runs a statement without parameters or rows (SET, SAVEPOINT).
  void run(const std::string& sql, const std::string& context);

  // Changes go into a transaction from begin() until commit() or rollback();
  // outside one, every statement stands on its own.
  void begin();
  bool in_transaction() const { return in_transaction_; }
  void commit(const std::string& context);
  void rollback();

  bool broken() const { return broken_; }
  // Whether the connection can serve another user of it as a fresh one
  // would: connected, not broken, no transaction open, autocommit on; the
  // rows of its statements are let go first. Asks the server nothing.
  bool ready_for_reuse();

  // Throws base::DbError for the diagnostics of a failed call on a handle.
  [[noreturn]] void fail(short handle_type, void* handle, const std::string& context);

  // Runs a driver call that waits for the server (server_wait.h), for at
  // most the statement time-out and a few seconds more (the connect time-out
  // while connecting). A call that does not return in time keeps the
  // connection's handles for itself, closes them when it returns, and the
  // connection is broken(): this throws base::DbError saying so.
  short wait_for_server(const std::function<short()>& call, const std::string& context, bool connecting = false);

 private:
  void give_up_handles();
  void connect();
  void disconnect();
  void set_autocommit(bool on);

  std::string dsn_;
  Settings settings_;
  void* env_ = nullptr;
  void* dbc_ = nullptr;
  bool connected_ = false;
  bool in_transaction_ = false;
  bool broken_ = false;
  std::map<std::string, std::unique_ptr<Statement>> statements_;
  friend class Statement;
};

// A DSN name as we pass it on: letters, digits, blanks and "_-." only, so
// that it cannot add settings of its own to the connection.
bool valid_dsn_name(const std::string& dsn);

}  // namespace odbc
