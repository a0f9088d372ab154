/*
 * Prepares and runs one SQL statement through ODBC and reads its rows back, converting text
 * between Windows-1252 and UTF-16 at the border. The constructor allocates and prepares the
 * handle, execute binds the parameters and runs it, and then fetch steps to a row whose columns
 * get reads. Preparing and executing go through the connection's wait_for_server, so their lambdas
 * hold the handle by value and the text or buffers by shared_ptr. The context given to execute is
 * kept for the errors of the calls that follow it.
 */
#include <memory>
#include <string>

#include "platform/base/errors.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/odbc_api.h"
#include "platform/odbc/text_1252.h"

namespace odbc {

Statement::Statement(Connection& connection, const std::string& sql) : connection_(connection) {
  const std::string context = "De opdracht kon niet worden voorbereid";
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection_.dbc_, &stmt)))
    connection_.fail(SQL_HANDLE_DBC, connection_.dbc_, context);
  handle_ = stmt;
  SQLSetStmtAttrW(stmt, SQL_ATTR_QUERY_TIMEOUT,
                 reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection_.settings_.statement_timeout_s)), 0);
  // Shared with the lambda, because a prepare that was given up may still read the text after this
  // constructor has thrown.
  auto text = std::make_shared<std::u16string>(to_utf16(sql));
  SQLRETURN rc = SQL_ERROR;
  try {
    rc = connection_.wait_for_server(
        [stmt, text] { return SQLPrepareW(stmt, wide(*text), static_cast<SQLINTEGER>(text->size())); }, context);
  } catch (...) {
    handle_ = nullptr;  // given up with its connection
    throw;
  }
  if (!SQL_SUCCEEDED(rc)) {
    try {
      fail(context);
    } catch (...) {
      // The destructor does not run when a constructor throws, so the handle is freed here, and
      // only after fail has been handed it.
      if (handle_) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      handle_ = nullptr;
      throw;
    }
  }
}

Statement::~Statement() {
  if (handle_) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
}

[[noreturn]] void Statement::fail(const std::string& context) { connection_.fail(SQL_HANDLE_STMT, handle_, context); }

void Statement::execute(const std::vector<Text>& params, const std::string& context) {
  context_ = context;
  // Discards the rows left from an earlier run, then the bindings, which still point into the
  // previous call's Buffers.
  SQLFreeStmt(handle_, SQL_CLOSE);
  SQLFreeStmt(handle_, SQL_RESET_PARAMS);
  // The buffers stay put until SQLExecute has read them, also when it is
  // given up and returns later.
  struct Buffers {
    std::vector<std::u16string> values;
    std::vector<SQLLEN> lengths;
  };
  auto buffers = std::make_shared<Buffers>();
  std::vector<std::u16string>& values = buffers->values;
  std::vector<SQLLEN>& lengths = buffers->lengths;
  // Both vectors get their final size before the first bind: the driver keeps the addresses of the
  // elements, and growing would move them.
  values.resize(params.size());
  lengths.resize(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i]) {
      values[i] = to_utf16(*params[i]);
      lengths[i] = static_cast<SQLLEN>(values[i].size() * sizeof(char16_t));
    } else {
      lengths[i] = SQL_NULL_DATA;
    }
    values[i].reserve(1);
    // A NULL or an empty text is bound with size 1, as a driver may refuse 0; lengths[i] still
    // says what it is. "abc" gives size 3 and a length of 6 bytes.
    const SQLULEN column_size = values[i].empty() ? 1 : values[i].size();
    SQLRETURN rc = SQLBindParameter(handle_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                                    SQL_WVARCHAR, column_size, 0, wide(values[i]),
                                    static_cast<SQLLEN>(values[i].size() * sizeof(char16_t)), &lengths[i]);
    if (!SQL_SUCCEEDED(rc)) fail(context);
  }
  SQLHSTMT stmt = handle_;
  SQLRETURN rc = connection_.wait_for_server([stmt, buffers] { return SQLExecute(stmt); }, context);
  // SQL_NO_DATA is no failure: an UPDATE or DELETE that matched no row gives it. no_rows_ then
  // lets rows_changed and fetch answer without asking the driver.
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) fail(context);
  no_rows_ = rc == SQL_NO_DATA;
}

int64_t Statement::rows_changed() {
  if (no_rows_) return 0;
  SQLLEN n = 0;
  if (!SQL_SUCCEEDED(SQLRowCount(handle_, &n))) fail(context_);
  return n;
}

int Statement::column_count() {
  SQLSMALLINT n = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(handle_, &n))) fail(context_);
  return n;
}

ColumnKind Statement::column_kind(int column) {
  SQLWCHAR name[256];
  SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  // Columns count from 0 here and from 1 in ODBC, hence the + 1.
  if (!SQL_SUCCEEDED(SQLDescribeColW(handle_, static_cast<SQLUSMALLINT>(column + 1), name, 256, &name_length, &type,
                                     &size, &digits, &nullable)))
    fail(context_);
  switch (type) {
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_TINYINT:
      return ColumnKind::Int;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
      return ColumnKind::Float;
    case SQL_BIT:
      return ColumnKind::Bool;
    default:
      return ColumnKind::Text;
  }
}

bool Statement::fetch() {
  if (no_rows_) return false;
  SQLRETURN rc = SQLFetch(handle_);
  if (rc == SQL_NO_DATA) return false;
  if (!SQL_SUCCEEDED(rc)) fail(context_);
  return true;
}

// Reads the column in pieces until the driver reports plain success. A text of 600 characters
// arrives as 255, 255 and 90, with indicators of 1200, 690 and 180 bytes, since each tells what
// was left before that call.
Text Statement::get(int column) {
  std::u16string whole;
  for (;;) {
    char16_t buffer[256];
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(handle_, static_cast<SQLUSMALLINT>(column + 1), SQL_C_WCHAR, buffer, sizeof buffer,
                              &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) fail(context_);
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    // The driver ends each piece with a zero character, so 255 of the 256 places hold text.
    const size_t room = sizeof buffer / sizeof buffer[0] - 1;
    // Truncated: the part in the buffer fills it; the rest comes next time.
    size_t got = (indicator == SQL_NO_TOTAL || indicator / static_cast<SQLLEN>(sizeof(char16_t)) > static_cast<SQLLEN>(room))
                     ? room
                     : static_cast<size_t>(indicator) / sizeof(char16_t);
    whole.append(buffer, got);
    if (rc == SQL_SUCCESS) break;
  }
  return to_cp1252(whole);
}

void Statement::close() { SQLFreeStmt(handle_, SQL_CLOSE); }

}  // namespace odbc
