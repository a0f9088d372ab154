#pragma once
// Reads the text of one statement into its parsed form (ast.h).
//
// The statements: SELECT [DISTINCT] items FROM table [WHERE ..] [GROUP BY ..]
// [HAVING ..] [ORDER BY ..]; UPDATE table SET field = expression, ..
// [WHERE ..]; INSERT INTO table [(fields)] VALUES (..), ..; DELETE FROM table
// [WHERE ..]. Conditions use AND, OR, NOT, comparisons, IS [NOT] NULL,
// [NOT] BETWEEN, [NOT] IN (list) and [NOT] LIKE. A table is a bare name, a name with ".db", or a name in double
// quotes, optionally followed by a correlation name. One trailing semicolon is
// allowed.
//
// Throws base::DbError for a syntax error, naming the offending token, its line
// and column, and what was expected there.
#include <memory>
#include <string>

#include "platform/engine/sql/ast.h"

namespace engine::sql {

std::unique_ptr<ast::Statement> parse(const std::string& text);

}  // namespace engine::sql
