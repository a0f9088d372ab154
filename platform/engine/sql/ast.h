#pragma once
// The parsed form of a statement.
//
// The parser fills in what was written; the binder (binder.h) then fills in
// the resolved parts marked below: which table and field a name means, the
// value of each parameter, the kind of every expression, the aggregates of
// each query and the index a restriction runs through. Binding is redone at
// every execution, so one parsed statement runs again with new values.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/schema.h"
#include "platform/engine/sql/datum.h"
#include "platform/engine/sql/token.h"
#include "platform/engine/sql/value_list.h"

namespace engine {
class Table;
}

namespace engine::sql {
struct WalkPlan;
}

namespace engine::sql::ast {

struct Select;

enum class Op {
  Literal,
  Parameter,
  Column,
  Negate,
  Not,
  Add,
  Sub,
  Mul,
  Div,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  And,
  Or,
  IsNull,
  IsNotNull,
  Between,  // args: value, low, high
  In,       // args: value, then the listed values
  Like,     // args: value, pattern with % and _
  Aggregate,
  Subquery,
};

enum class AggregateFn { Sum, Count, Min, Max, Avg };

struct Expr {
  Op op = Op::Literal;
  Position pos;  // the token that names the operation, for messages

  Datum value;            // Literal; Parameter once bound
  std::string name;       // Parameter name; Column field name as written
  std::string qualifier;  // Column: table or correlation name, may be empty
  std::vector<std::unique_ptr<Expr>> args;
  AggregateFn fn = AggregateFn::Sum;
  bool count_star = false;  // COUNT(*)
  bool distinct = false;    // COUNT(DISTINCT x) and the like
  std::unique_ptr<Select> subquery;
  int height = 1;  // levels of the tree below and including this node

  // Resolved by the binder.
  Kind kind = Kind::Null;  // kind of the result; Null when it can only be null
  int depth = -1;          // Column: which query's table, 0 = outermost
  int field = -1;          // Column: field number in that table
  int slot = -1;           // Aggregate: its place among the query's aggregates
  // In: the listed values, when they are the same for every row.
  std::shared_ptr<const ValueList> constant_list;
};

struct TableRef {
  std::string name;   // as written, "B_Totalen.db", "Verliezen"
  std::string alias;  // correlation name, may be empty
  Position pos;

  // Resolved by the binder.
  std::shared_ptr<Table> table;
  std::shared_ptr<const TableSchema> schema;
  // The fields the statement reads, one flag per field: a row's other
  // fields are not decoded (all of them for SELECT *).
  std::vector<char> read_fields;
  // How a walk over the table tests its condition, worked out at the first
  // walk after a binding (row_filter.h); a binding drops it.
  mutable std::shared_ptr<WalkPlan> walk_plan;
};

// How a query reaches its rows: through a range on the first field of an
// index when the condition restricts that field to one value, else the whole
// table. The full condition is still tested on every row.
struct AccessPath {
  bool use_range = false;
  std::string index_name;  // empty: the primary index
  int field = -1;
  const Expr* key = nullptr;  // computes the value; refers to no field of this table
};

struct SelectItem {
  std::unique_ptr<Expr> expr;
  std::string alias;
  std::string text;  // the item as written, the column's name without alias
};

struct OrderItem {
  std::unique_ptr<Expr> expr;  // null when the item names an output column
  int column = -1;             // output column (0-based) when it names one
  bool descending = false;
  Position pos;
};

struct Select {
  Position pos;
  bool distinct = false;
  bool star = false;
  std::vector<SelectItem> items;
  TableRef from;
  std::unique_ptr<Expr> where;
  std::vector<std::unique_ptr<Expr>> group_by;
  std::unique_ptr<Expr> having;
  std::vector<OrderItem> order_by;

  // Resolved by the binder.
  bool grouped = false;
  std::vector<const Expr*> aggregates;
  std::vector<std::string> column_names;
  AccessPath path;
};

struct Assignment {
  std::string field_name;
  Position pos;
  std::unique_ptr<Expr> value;
  int field = -1;  // resolved
};

struct Update {
  TableRef table;
  std::vector<Assignment> assignments;
  std::unique_ptr<Expr> where;
  AccessPath path;  // resolved
};

struct Insert {
  TableRef table;
  std::vector<std::string> column_names;
  std::vector<Position> column_pos;
  std::vector<std::vector<std::unique_ptr<Expr>>> rows;
  std::vector<int> fields;  // resolved: the field each value goes to
};

struct Delete {
  TableRef table;
  std::unique_ptr<Expr> where;
  AccessPath path;  // resolved
};

struct Statement {
  enum class Kind { Select, Update, Insert, Delete } kind = Kind::Select;
  std::unique_ptr<Select> select;
  std::unique_ptr<Update> update;
  std::unique_ptr<Insert> insert;
  std::unique_ptr<Delete> remove;
  // Parameter names in the order they first occur, as first written.
  std::vector<std::string> parameters;

  // Filled by the binder: every place that holds a parameter's value, and
  // whether the binding computed anything from the values (an IN list of
  // constants), so that it holds for those values only.
  std::vector<Expr*> parameter_uses;
  bool bound_to_values = false;
};

}  // namespace engine::sql::ast
