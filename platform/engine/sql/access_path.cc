#include "platform/engine/sql/access_path.h"

#include "platform/engine/sql/name_case.h"

namespace engine::sql {

void conjuncts(const ast::Expr* e, std::vector<const ast::Expr*>& out) {
  if (!e) return;
  if (e->op == ast::Op::And) {
    conjuncts(e->args[0].get(), out);
    conjuncts(e->args[1].get(), out);
  } else {
    out.push_back(e);
  }
}

namespace {

using ast::Expr;
using ast::Op;

// A value that stays the same for every row of the table at this depth.
bool independent_of(const Expr& e, int depth) {
  if (e.op == Op::Column) return e.depth < depth;
  if (e.op == Op::Subquery || e.op == Op::Aggregate) return false;
  for (const auto& a : e.args)
    if (!independent_of(*a, depth)) return false;
  return true;
}

// Whether the index can be searched with a value of this kind.
bool key_fits(const FieldDef& field, Kind key) {
  Kind k = field_kind(field.type);
  if (k == Kind::Text) return key == Kind::Text;
  if (k == Kind::Int && field.type != FieldType::Date && field.type != FieldType::Time) return key == Kind::Int;
  return false;
}

// The index whose first field is `field`: 0 none, 1 secondary, 2 primary.
int index_for(const TableSchema& schema, int field, std::string* name) {
  if (schema.key_fields > 0 && field == 0) {
    name->clear();
    return 2;
  }
  for (const auto& index : schema.indexes) {
    if (!index.fields.empty() && to_upper(index.fields[0]) == to_upper(schema.fields[field].name)) {
      *name = index.name;
      return 1;
    }
  }
  return 0;
}

}  // namespace

ast::AccessPath choose_access_path(const Expr* where, const TableSchema& schema, int depth) {
  ast::AccessPath best;
  int best_rank = 0;
  std::vector<const Expr*> parts;
  conjuncts(where, parts);
  for (const Expr* part : parts) {
    if (part->op != Op::Eq) continue;
    for (int side = 0; side < 2; ++side) {
      const Expr& column = *part->args[side];
      const Expr& value = *part->args[1 - side];
      if (column.op != Op::Column || column.depth != depth || !independent_of(value, depth)) continue;
      if (column.field < 0 || column.field >= static_cast<int>(schema.fields.size())) continue;
      if (!key_fits(schema.fields[column.field], value.kind) && value.kind != Kind::Null) continue;
      std::string name;
      int rank = index_for(schema, column.field, &name);
      if (rank > best_rank) {
        best_rank = rank;
        best.use_range = true;
        best.index_name = name;
        best.field = column.field;
        best.key = &value;
      }
    }
  }
  return best;
}

}  // namespace engine::sql
