#pragma once
// Resolves a parsed statement before it runs: tables, fields, parameter
// values, the kind of every expression and the way each query reaches its
// rows.
//
// Names are matched without regard to letter case. An unqualified field name
// means the field of the innermost query's table that has it, so inside a
// subquery its own table comes first and the outer tables after it.
// Throws base::DbError for an unknown table or field, a parameter without a
// value, values of kinds that cannot meet (text compared with a number, text
// summed, a number stored in an alpha field), and aggregates where they do not
// belong; each message names the place in the text.
#include <map>
#include <string>

#include "platform/engine/sql/ast.h"
#include "platform/engine/sql/name_case.h"

namespace engine::sql {

// Where the binder finds tables. resolve() fills ref.table (may stay empty in
// tests that only bind) and ref.schema, or throws base::DbError naming the
// table.
class Catalog {
 public:
  virtual ~Catalog() = default;
  virtual void resolve(ast::TableRef& ref) = 0;
};

// Bound parameter values, keyed by the name in capitals.
using ParameterValues = std::map<std::string, Datum>;

void bind_statement(ast::Statement& statement, Catalog& catalog, const ParameterValues& parameters);

}  // namespace engine::sql
