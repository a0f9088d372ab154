#pragma once
// A bound statement (binder.h) written out as one statement for the database
// server, its values (literals and parameters alike) as parameters, so that
// no value ever becomes part of the text. Fields and tables are named as the
// server has them, each field qualified by its query's table.
#include <string>
#include <vector>

#include "platform/engine/sql/ast.h"
#include "platform/odbc/connection.h"

namespace engine::sql {

struct ServerText {
  std::string sql;
  std::vector<odbc::Text> params;
};

// The statement as the server runs it.
ServerText server_text(const ast::Statement& statement);
// For UPDATE and DELETE: the SELECT .. FOR UPDATE that locks the rows the
// statement will change, so that it then reads them as the last writer left
// them; empty for the others.
ServerText server_lock_text(const ast::Statement& statement);

}  // namespace engine::sql
