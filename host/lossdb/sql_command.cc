#include <algorithm>
#include <cctype>

#include "host/lossdb/commands.h"
#include "host/lossdb/location.h"
#include "host/lossdb/value_text.h"
#include "platform/engine/database.h"
#include "platform/engine/sql.h"
#include "platform/engine/sql/token.h"

namespace lossdb {
namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A statement that returns rows starts with SELECT (after blanks and
// parentheses).
bool returns_rows(const std::string& statement) {
  size_t start = statement.find_first_not_of(" \t\r\n(");
  if (start == std::string::npos) return false;
  return upper(statement.substr(start, 6)) == "SELECT";
}

}  // namespace

void run_sql(const std::string& dir, const std::string& statement, const std::vector<SqlParameter>& parameters,
             std::ostream& out) {
  auto db = open_database(dir);
  auto stmt = engine::sql::prepare(db, statement);
  std::vector<std::string> known;
  for (const std::string& name : stmt->parameter_names()) known.push_back(upper(name));
  for (const SqlParameter& p : parameters) {
    // A parameter the statement does not have is most likely a typing error.
    if (std::find(known.begin(), known.end(), upper(p.name)) == known.end()) {
      throw CommandError("the statement has no parameter :" + engine::sql::shown_name(p.name));
    }
    stmt->bind(p.name, p.value);
  }
  if (returns_rows(statement)) {
    engine::sql::ResultSet rows = stmt->query();
    out << csv_line(rows.columns) << '\n';
    std::vector<std::string> cells;
    for (const auto& row : rows.rows) {
      cells.clear();
      for (const engine::Value& v : row) cells.push_back(value_text(v));
      out << csv_line(cells) << '\n';
    }
  } else {
    int64_t changed = stmt->execute();
    out << changed << (changed == 1 ? " row changed" : " rows changed") << '\n';
  }
  out.flush();
}

}  // namespace lossdb
