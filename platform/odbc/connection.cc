#include "platform/odbc/connection.h"

#include <memory>
#include <string>

#include "platform/base/errors.h"
#include "platform/odbc/text_1252.h"
#include "platform/odbc/odbc_api.h"
#include "platform/odbc/server_wait.h"

namespace odbc {
namespace {

bool connection_lost(const std::string& sqlstate) {
  return sqlstate.rfind("08", 0) == 0 || sqlstate == "57P01" || sqlstate == "57P02" || sqlstate == "57P03";
}

// The driver's messages end in a line break or two and may repeat the
// same words; one line reads better in a message box.
std::string tidy(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

bool valid_dsn_name(const std::string& dsn) {
  if (dsn.empty() || dsn.size() > 64) return false;
  for (char c : dsn) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.' || c == ' ';
    if (!ok) return false;
  }
  return dsn.front() != ' ' && dsn.back() != ' ';
}

namespace {
// Beyond the driver's own time-out, so that it has its say first when the
// server does answer.
constexpr int kGraceSeconds = 5;
}  // namespace

short Connection::wait_for_server(const std::function<short()>& call, const std::string& context, bool connecting) {
  const int seconds = (connecting ? settings_.connect_timeout_s : settings_.statement_timeout_s) + kGraceSeconds;
  SQLHENV env = env_;
  SQLHDBC dbc = dbc_;
  std::optional<short> rc = call_with_deadline(call, seconds, [env, dbc, connecting] {
    // The call came back after all: nothing it began is kept.
    if (!connecting) {
      SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    }
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  });
  if (rc) return *rc;
  give_up_handles();
  throw base::DbError(context + ": de databaseserver antwoordt niet (" + std::to_string(seconds) +
                          " seconden gewacht); de verbinding is verbroken",
                      settings_.classify ? settings_.classify("HYT00") : 1);
}

// The handles belong to the call that was given up: nothing here uses or
// frees them again.
void Connection::give_up_handles() {
  for (auto& [sql, statement] : statements_) statement->handle_ = nullptr;
  dbc_ = nullptr;
  env_ = nullptr;
  connected_ = false;
  in_transaction_ = false;
  broken_ = true;
}

Connection::Connection(const std::string& dsn, Settings settings) : dsn_(dsn), settings_(std::move(settings)) {
  if (!valid_dsn_name(dsn_))
    throw base::DbError("'" + dsn_ + "' is geen geldige naam van een ODBC-gegevensbron",
                        settings_.classify ? settings_.classify("IM002") : 1);
  connect();
}

Connection::~Connection() { disconnect(); }

[[noreturn]] void Connection::fail(short handle_type, void* handle, const std::string& context) {
  std::string sqlstate;
  std::string message;
  for (SQLSMALLINT record = 1; handle != nullptr && record <= 4; ++record) {
    SQLWCHAR state[6] = {0};
    SQLINTEGER native = 0;
    std::u16string text(1024, u'\0');
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(handle_type, handle, record, state, &native, wide(text),
                                  static_cast<SQLSMALLINT>(text.size()), &length);
    if (!SQL_SUCCEEDED(rc)) break;
    text.resize(length < static_cast<SQLSMALLINT>(text.size()) ? length : text.size() - 1);
    std::string one = tidy(to_cp1252(text));
    if (record == 1) {
      for (int i = 0; i < 5 && state[i]; ++i) sqlstate.push_back(static_cast<char>(state[i]));
    }
    if (!one.empty() && message.find(one) == std::string::npos) message += (message.empty() ? "" : "; ") + one;
  }
  if (message.empty()) message = "geen nadere melding van het stuurprogramma";
  if (connection_lost(sqlstate)) broken_ = true;
  if (!broken_ && connected_ && dbc_) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (SQL_SUCCEEDED(SQLGetConnectAttrW(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE)
      broken_ = true;
  }
  if (broken_) in_transaction_ = false;
  const int code = settings_.classify ? settings_.classify(broken_ && sqlstate.empty() ? "08S01" : sqlstate) : 1;
  throw base::DbError(context + ": " + message + (sqlstate.empty() ? "" : " [" + sqlstate + "]"), code);
}

void Connection::connect() {
  const std::string context = "Verbinding met de ODBC-gegevensbron '" + dsn_ + "' mislukt";
  if (!env_) {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
      throw base::DbError(context + ": ODBC is niet beschikbaar", settings_.classify ? settings_.classify("IM003") : 1);
    env_ = env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc))) fail(SQL_HANDLE_ENV, env_, context);
  dbc_ = dbc;
  SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(settings_.connect_timeout_s)), 0);
  SQLSetConnectAttrW(dbc, SQL_ATTR_CONNECTION_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(settings_.statement_timeout_s)), 0);
  // Only the name goes in: the login is the data source's own.
  // Kept by the call, which may return after it was given up.
  struct Texts {
    std::u16string in, out;
    SQLSMALLINT out_length = 0;
  };
  auto texts = std::make_shared<Texts>();
  texts->in = to_utf16("DSN=" + dsn_ + ";");
  texts->out.assign(1024, u'\0');
  SQLRETURN rc = wait_for_server(
      [texts, dbc] {
        return SQLDriverConnectW(dbc, nullptr, wide(texts->in), static_cast<SQLSMALLINT>(texts->in.size()),
                                 wide(texts->out), static_cast<SQLSMALLINT>(texts->out.size()), &texts->out_length,
                                 SQL_DRIVER_NOPROMPT);
      },
      context, true);
  if (!SQL_SUCCEEDED(rc)) {
    // The message is the driver's reason; the connection string it was
    // given or made is never repeated.
    try {
      fail(SQL_HANDLE_DBC, dbc, context);
    } catch (...) {
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      dbc_ = nullptr;
      throw;
    }
  }
  connected_ = true;
  broken_ = false;
  in_transaction_ = false;
  set_autocommit(true);
  run("SET statement_timeout = " + std::to_string(settings_.statement_timeout_s * 1000) +
          "; SET lock_timeout = " + std::to_string(settings_.lock_timeout_s * 1000),
      context);
}

void Connection::disconnect() {
  statements_.clear();
  if (dbc_) {
    if (connected_) {
      if (in_transaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
      SQLDisconnect(dbc_);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = nullptr;
  }
  connected_ = false;
  in_transaction_ = false;
  if (env_) {
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    env_ = nullptr;
  }
}

Statement& Connection::statement(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return *it->second;
  auto made = std::make_unique<Statement>(*this, sql);
  Statement& s = *made;
  statements_[sql] = std::move(made);
  return s;
}

void Connection::run(const std::string& sql, const std::string& context) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) fail(SQL_HANDLE_DBC, dbc_, context);
  auto text = std::make_shared<std::u16string>(to_utf16(sql));
  SQLRETURN rc = wait_for_server(
      [stmt, text] { return SQLExecDirectW(stmt, wide(*text), static_cast<SQLINTEGER>(text->size())); }, context);
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
    try {
      fail(SQL_HANDLE_STMT, stmt, context);
    } catch (...) {
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      throw;
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

bool Connection::ready_for_reuse() {
  if (!connected_ || broken_ || in_transaction_ || !dbc_) return false;
  for (auto& [sql, statement] : statements_) statement->close();
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (SQL_SUCCEEDED(SQLGetConnectAttrW(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE)
    return false;
  SQLUINTEGER autocommit = SQL_AUTOCOMMIT_OFF;
  if (!SQL_SUCCEEDED(SQLGetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr))) return false;
  return autocommit == SQL_AUTOCOMMIT_ON;
}

void Connection::set_autocommit(bool on) {
  const SQLULEN mode = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  const std::string context = "De transactie kon niet worden ingesteld";
  SQLHDBC dbc = dbc_;
  SQLRETURN rc = wait_for_server(
      [dbc, mode] { return SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), 0); },
      context);
  if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_DBC, dbc_, context);
}

void Connection::begin() {
  if (in_transaction_) return;
  set_autocommit(false);
  in_transaction_ = true;
}

void Connection::commit(const std::string& context) {
  if (!in_transaction_) return;
  SQLHDBC dbc = dbc_;
  SQLRETURN rc = wait_for_server([dbc] { return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT); }, context);
  if (!SQL_SUCCEEDED(rc)) {
    try {
      fail(SQL_HANDLE_DBC, dbc_, context);
    } catch (...) {
      if (!broken_) rollback();
      in_transaction_ = false;
      throw;
    }
  }
  in_transaction_ = false;
  set_autocommit(true);
}

void Connection::rollback() {
  if (!in_transaction_) return;
  in_transaction_ = false;
  if (broken_) return;
  // A rollback that fails leaves the server's side unknown: the connection
  // is then not used again.
  SQLHDBC dbc = dbc_;
  try {
    const SQLRETURN rc = wait_for_server(
        [dbc] {
          const SQLRETURN ended = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
          SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_ON)), 0);
          return ended;
        },
        "De wijzigingen konden niet worden teruggedraaid");
    if (!SQL_SUCCEEDED(rc)) broken_ = true;
  } catch (const base::DbError&) {
    // Given up: the server rolls back what a closed connection began.
  }
}

}  // namespace odbc
