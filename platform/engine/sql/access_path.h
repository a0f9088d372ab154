#pragma once
// Chooses how a query reaches its rows.
//
// When the condition, read as a chain of ANDs, holds a part `field = value`
// where the field is the first field of the primary key or of a secondary
// index and the value does not depend on the query's own table, the rows are
// read through that index restricted to the value (Cursor::set_range), so the
// work grows with the matching rows, not with the table. The primary key wins
// over a secondary index. Everything else reads the whole table.
#include <vector>

#include "platform/engine/sql/ast.h"

namespace engine::sql {

// The parts of a condition read as a chain of ANDs, in the order written
// (none for a missing condition).
void conjuncts(const ast::Expr* e, std::vector<const ast::Expr*>& out);

// depth: the scope number of the query's own table (see ast::Expr::depth).
ast::AccessPath choose_access_path(const ast::Expr* where, const TableSchema& schema, int depth);

}  // namespace engine::sql
