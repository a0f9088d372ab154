#include "platform/engine/sql/binder.h"

#include "platform/base/errors.h"
#include "platform/engine/sql/access_path.h"
#include "platform/engine/sql/evaluator.h"
#include "platform/engine/sql/name_case.h"

namespace engine::sql {
namespace {

using ast::Expr;
using ast::Op;

[[noreturn]] void fail(const std::string& message, const Position& pos) {
  throw base::DbError(message + " (" + describe(pos) + ")");
}

std::string without_db(const std::string& name) {
  std::string u = to_upper(name);
  if (u.size() > 3 && u.compare(u.size() - 3, 3, ".DB") == 0) return u.substr(0, u.size() - 3);
  return u;
}

int find_field(const TableSchema& schema, const std::string& name) {
  for (size_t i = 0; i < schema.fields.size(); ++i)
    if (same_name(schema.fields[i].name, name)) return static_cast<int>(i);
  return -1;
}

const char* aggregate_name(ast::AggregateFn fn) {
  switch (fn) {
    case ast::AggregateFn::Sum: return "SUM";
    case ast::AggregateFn::Count: return "COUNT";
    case ast::AggregateFn::Min: return "MIN";
    case ast::AggregateFn::Max: return "MAX";
    case ast::AggregateFn::Avg: return "AVG";
  }
  return "?";
}

const char* op_symbol(Op op) {
  switch (op) {
    case Op::Eq: return "=";
    case Op::Ne: return "<>";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    case Op::Ge: return ">=";
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::And: return "AND";
    case Op::Or: return "OR";
    case Op::Not: return "NOT";
    default: return "?";
  }
}

// "1 kolom", "3 kolommen"
std::string counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool is_condition_kind(Kind k) { return k == Kind::Bool || k == Kind::Null; }

// True when e holds an aggregate of its own query (subqueries not entered).
bool has_aggregate(const Expr* e) {
  if (!e) return false;
  if (e->op == Op::Aggregate) return true;
  for (const auto& a : e->args)
    if (has_aggregate(a.get())) return true;
  return false;
}

// What the expression being bound may contain.
struct Place {
  ast::Select* query = nullptr;  // the query whose aggregates these are
  bool aggregates_allowed = false;
  bool in_aggregate = false;
  bool grouped = false;  // columns of this query must be grouping columns
  const char* clause = "";
};

class Binder {
 public:
  Binder(Catalog& catalog, const ParameterValues& params) : catalog_(catalog), params_(params) {}

  void statement(ast::Statement& st) {
    statement_ = &st;
    st.parameter_uses.clear();
    st.bound_to_values = false;
    switch (st.kind) {
      case ast::Statement::Kind::Select: select(*st.select); break;
      case ast::Statement::Kind::Update: update(*st.update); break;
      case ast::Statement::Kind::Insert: insert(*st.insert); break;
      case ast::Statement::Kind::Delete: remove(*st.remove); break;
    }
  }

 private:
  void resolve_table(ast::TableRef& ref) {
    ref.table.reset();
    ref.schema.reset();
    ref.walk_plan.reset();
    catalog_.resolve(ref);
    if (!ref.schema) fail("Tabel '" + shown_name(ref.name) + "' kan niet worden geopend", ref.pos);
    ref.read_fields.assign(ref.schema->fields.size(), 0);
  }

  int depth() const { return static_cast<int>(scopes_.size()) - 1; }

  void condition(std::unique_ptr<Expr>& e, const Place& place) {
    if (!e) return;
    expr(*e, place);
    if (!is_condition_kind(e->kind))
      fail(std::string("Voorwaarde in ") + place.clause + " moet waar of onwaar zijn, niet " + kind_name(e->kind),
           e->pos);
  }

  void select(ast::Select& s) {
    resolve_table(s.from);
    scopes_.push_back(&s.from);
    s.aggregates.clear();
    s.column_names.clear();

    Place where_place;
    where_place.clause = "WHERE";
    condition(s.where, where_place);

    Place group_place;
    group_place.clause = "GROUP BY";
    for (auto& g : s.group_by) {
      expr(*g, group_place);
      if (g->op != Op::Column || g->depth != depth()) fail("GROUP BY vraagt velden van de tabel", g->pos);
    }

    bool grouped = !s.group_by.empty() || has_aggregate(s.having.get());
    for (const auto& item : s.items) grouped = grouped || has_aggregate(item.expr.get());
    for (const auto& o : s.order_by) grouped = grouped || has_aggregate(o.expr.get());
    s.grouped = grouped;
    if (grouped && s.star) fail("SELECT * gaat niet samen met GROUP BY of totaalfuncties", s.pos);

    Place out;
    out.query = &s;
    out.aggregates_allowed = true;
    out.grouped = grouped;
    out.clause = "SELECT";
    for (auto& item : s.items) {
      expr(*item.expr, out);
      s.column_names.push_back(column_name(item));
    }
    if (s.star) {
      for (const auto& f : s.from.schema->fields) s.column_names.push_back(f.name);
      s.from.read_fields.assign(s.from.schema->fields.size(), 1);
    }

    Place having = out;
    having.clause = "HAVING";
    condition(s.having, having);

    Place order = out;
    order.clause = "ORDER BY";
    for (auto& o : s.order_by) order_item(s, o, order);

    s.path = choose_access_path(s.where.get(), *s.from.schema, depth());
    scopes_.pop_back();
  }

  std::string column_name(const ast::SelectItem& item) {
    if (!item.alias.empty()) return item.alias;
    const Expr& e = *item.expr;
    if (e.op == Op::Column) return scopes_[e.depth]->schema->fields[e.field].name;
    return item.text;
  }

  // An ORDER BY item is a column position (1 = the first), the name of an
  // output column, or an expression over the table.
  void order_item(ast::Select& s, ast::OrderItem& o, const Place& place) {
    o.column = -1;
    int columns = static_cast<int>(s.column_names.size());
    if (o.expr->op == Op::Literal && o.expr->value.kind == Kind::Int) {
      int64_t n = o.expr->value.i;
      if (n < 1 || n > columns)
        fail("ORDER BY " + std::to_string(n) + ": de uitkomst heeft " + counted(columns, "kolom", "kolommen"), o.pos);
      o.column = static_cast<int>(n - 1);
      return;
    }
    if (o.expr->op == Op::Column && o.expr->qualifier.empty()) {
      for (size_t i = 0; i < s.items.size(); ++i) {
        if (!s.items[i].alias.empty() && same_name(s.items[i].alias, o.expr->name)) {
          o.column = static_cast<int>(i);
          return;
        }
      }
    }
    expr(*o.expr, place);
  }

  void update(ast::Update& u) {
    resolve_table(u.table);
    scopes_.push_back(&u.table);
    const TableSchema& schema = *u.table.schema;
    Place value_place;
    value_place.clause = "SET";
    for (auto& a : u.assignments) {
      a.field = find_field(schema, a.field_name);
      if (a.field < 0)
        fail("Onbekend veld '" + shown_name(a.field_name) + "' in tabel '" + shown_name(u.table.name) + "'", a.pos);
      for (const auto& other : u.assignments) {
        if (&other == &a) break;
        if (other.field == a.field) fail("Veld '" + shown_name(a.field_name) + "' krijgt twee keer een waarde", a.pos);
      }
      const FieldDef& f = schema.fields[a.field];
      if (f.type == FieldType::AutoInc)
        fail("Veld '" + f.name + "' is een autonummer en kan niet worden gewijzigd", a.pos);
      expr(*a.value, value_place);
      check_assignable(*a.value, f);
    }
    Place where_place;
    where_place.clause = "WHERE";
    condition(u.where, where_place);
    u.path = choose_access_path(u.where.get(), schema, depth());
    scopes_.pop_back();
  }

  void insert(ast::Insert& ins) {
    resolve_table(ins.table);
    const TableSchema& schema = *ins.table.schema;
    ins.fields.clear();
    if (ins.column_names.empty()) {
      for (size_t i = 0; i < schema.fields.size(); ++i) ins.fields.push_back(static_cast<int>(i));
    } else {
      for (size_t c = 0; c < ins.column_names.size(); ++c) {
        int f = find_field(schema, ins.column_names[c]);
        if (f < 0)
          fail("Onbekend veld '" + shown_name(ins.column_names[c]) + "' in tabel '" + shown_name(ins.table.name) + "'",
               ins.column_pos[c]);
        for (int earlier : ins.fields)
          if (earlier == f)
            fail("Veld '" + shown_name(ins.column_names[c]) + "' staat twee keer in de lijst", ins.column_pos[c]);
        ins.fields.push_back(f);
      }
    }
    Place value_place;
    value_place.clause = "VALUES";
    for (auto& row : ins.rows) {
      if (row.size() != ins.fields.size())
        fail("VALUES geeft " + counted(static_cast<int64_t>(row.size()), "waarde", "waarden") + " voor " +
                 counted(static_cast<int64_t>(ins.fields.size()), "veld", "velden"),
             row.empty() ? ins.table.pos : row.front()->pos);
      for (size_t c = 0; c < row.size(); ++c) {
        expr(*row[c], value_place);
        const FieldDef& f = schema.fields[ins.fields[c]];
        if (f.type == FieldType::AutoInc && row[c]->kind != Kind::Null)
          fail("Veld '" + f.name + "' is een autonummer en krijgt vanzelf een waarde", row[c]->pos);
        check_assignable(*row[c], f);
      }
    }
  }

  void remove(ast::Delete& d) {
    resolve_table(d.table);
    scopes_.push_back(&d.table);
    Place where_place;
    where_place.clause = "WHERE";
    condition(d.where, where_place);
    d.path = choose_access_path(d.where.get(), *d.table.schema, depth());
    scopes_.pop_back();
  }

  void check_assignable(const Expr& value, const FieldDef& f) {
    if (!assignable(value.kind, f.type))
      fail("Veld '" + f.name + "' (" + kind_name(field_kind(f.type)) + ") kan geen " + kind_name(value.kind) +
               " bevatten",
           value.pos);
  }

  void expr(Expr& e, const Place& place) {
    switch (e.op) {
      case Op::Literal: e.kind = e.value.kind; return;
      case Op::Parameter: parameter(e); return;
      case Op::Column: column(e, place); return;
      case Op::Aggregate: aggregate(e, place); return;
      case Op::Subquery: subquery(e); return;
      default: break;
    }
    for (auto& a : e.args) expr(*a, place);
    switch (e.op) {
      case Op::Negate:
        require_numeric(e, *e.args[0]);
        e.kind = e.args[0]->kind;
        return;
      case Op::Add:
      case Op::Sub:
      case Op::Mul:
      case Op::Div:
        require_numeric(e, *e.args[0]);
        require_numeric(e, *e.args[1]);
        e.kind = result_kind(arith_op(e.op), e.args[0]->kind, e.args[1]->kind);
        return;
      case Op::Eq:
      case Op::Ne:
      case Op::Lt:
      case Op::Le:
      case Op::Gt:
      case Op::Ge:
        if (!comparable(e.args[0]->kind, e.args[1]->kind))
          fail(std::string("Typen passen niet bij '") + op_symbol(e.op) + "': " + kind_name(e.args[0]->kind) +
                   " tegenover " + kind_name(e.args[1]->kind),
               e.pos);
        e.kind = Kind::Bool;
        return;
      case Op::And:
      case Op::Or:
      case Op::Not:
        for (const auto& a : e.args)
          if (!is_condition_kind(a->kind))
            fail(std::string(op_symbol(e.op)) + " vraagt een voorwaarde, niet " + kind_name(a->kind), a->pos);
        e.kind = Kind::Bool;
        return;
      case Op::Between:
      case Op::In:
        for (size_t i = 1; i < e.args.size(); ++i)
          if (!comparable(e.args[0]->kind, e.args[i]->kind))
            fail(std::string("Typen passen niet bij ") + (e.op == Op::In ? "IN" : "BETWEEN") + ": " +
                     kind_name(e.args[0]->kind) + " tegenover " + kind_name(e.args[i]->kind),
                 e.pos);
        e.kind = Kind::Bool;
        if (e.op == Op::In) {
          e.constant_list = constant_list(e);
          if (e.constant_list) statement_->bound_to_values = true;
        }
        return;
      case Op::Like:
        for (const auto& a : e.args)
          if (a->kind != Kind::Null && a->kind != Kind::Text)
            fail(std::string("LIKE vraagt tekst, niet ") + kind_name(a->kind), e.pos);
        e.kind = Kind::Bool;
        return;
      case Op::IsNull:
      case Op::IsNotNull: e.kind = Kind::Bool; return;
      default: return;
    }
  }

  static ArithOp arith_op(Op op) {
    switch (op) {
      case Op::Add: return ArithOp::Add;
      case Op::Sub: return ArithOp::Sub;
      case Op::Mul: return ArithOp::Mul;
      default: return ArithOp::Div;
    }
  }

  // A value that needs no row: no field, subquery or aggregate in it.
  static bool constant(const Expr& e) {
    if (e.op == Op::Column || e.op == Op::Subquery || e.op == Op::Aggregate) return false;
    for (const auto& a : e.args)
      if (!constant(*a)) return false;
    return true;
  }

  // The listed values of an IN, computed once, when none depends on the row.
  // A value that fails to compute leaves the list to be computed row by
  // row, so that the error comes where it always did (not at all for a
  // table without rows).
  static std::shared_ptr<const ValueList> constant_list(const Expr& in) {
    std::vector<Datum> values;
    for (size_t i = 1; i < in.args.size(); ++i) {
      const Expr& item = *in.args[i];
      if (!constant(item)) return nullptr;
      try {
        values.push_back(evaluate(item, Env{}));
      } catch (const base::DbError&) {
        return nullptr;
      }
    }
    return std::make_shared<const ValueList>(values);
  }

  void require_numeric(const Expr& op, const Expr& operand) {
    if (operand.kind != Kind::Null && !is_numeric(operand.kind))
      fail(std::string("Kan niet rekenen met ") + kind_name(operand.kind) + " bij '" + op_symbol(op.op) + "'",
           op.pos);
  }

  void parameter(Expr& e) {
    auto it = params_.find(to_upper(e.name));
    if (it == params_.end()) fail("Parameter '" + shown_name(e.name) + "' heeft geen waarde", e.pos);
    e.value = it->second;
    e.kind = e.value.kind;
    statement_->parameter_uses.push_back(&e);
  }

  bool matches(const ast::TableRef& ref, const std::string& qualifier) {
    if (!ref.alias.empty() && same_name(ref.alias, qualifier)) return true;
    return without_db(ref.name) == without_db(qualifier);
  }

  void column(Expr& e, const Place& place) {
    e.depth = -1;
    e.field = -1;
    for (int d = depth(); d >= 0; --d) {
      const ast::TableRef& ref = *scopes_[d];
      if (!e.qualifier.empty()) {
        if (!matches(ref, e.qualifier)) continue;
        int f = find_field(*ref.schema, e.name);
        if (f < 0) fail("Onbekend veld '" + shown_name(e.name) + "' in tabel '" + shown_name(ref.name) + "'", e.pos);
        e.depth = d;
        e.field = f;
        break;
      }
      int f = find_field(*ref.schema, e.name);
      if (f >= 0) {
        e.depth = d;
        e.field = f;
        break;
      }
    }
    if (e.depth < 0) {
      if (!e.qualifier.empty())
        fail("Onbekende tabel '" + shown_name(e.qualifier) + "' bij veld '" + shown_name(e.name) + "'", e.pos);
      if (scopes_.size() == 1)
        fail("Onbekend veld '" + shown_name(e.name) + "' in tabel '" + shown_name(scopes_[0]->name) + "'", e.pos);
      fail("Onbekend veld '" + shown_name(e.name) + "'", e.pos);
    }
    e.kind = field_kind(scopes_[e.depth]->schema->fields[e.field].type);
    scopes_[e.depth]->read_fields[e.field] = 1;
    if (place.grouped && !place.in_aggregate && e.depth == depth() && !is_grouping_column(place.query, e))
      fail("Veld '" + shown_name(e.name) + "' staat niet in GROUP BY en niet in een totaalfunctie", e.pos);
  }

  static bool is_grouping_column(const ast::Select* s, const Expr& e) {
    if (!s) return false;
    for (const auto& g : s->group_by)
      if (g->depth == e.depth && g->field == e.field) return true;
    return false;
  }

  void aggregate(Expr& e, const Place& place) {
    const char* name = aggregate_name(e.fn);
    if (!place.aggregates_allowed || !place.query)
      fail(std::string("Totaalfunctie ") + name + " is niet toegestaan in " + place.clause, e.pos);
    if (place.in_aggregate) fail(std::string("Totaalfunctie ") + name + " binnen een andere totaalfunctie", e.pos);
    Place inner = place;
    inner.in_aggregate = true;
    for (auto& a : e.args) expr(*a, inner);
    Kind arg = e.args.empty() ? Kind::Null : e.args[0]->kind;
    switch (e.fn) {
      case ast::AggregateFn::Count: e.kind = Kind::Int; break;
      case ast::AggregateFn::Sum:
      case ast::AggregateFn::Avg:
        if (arg != Kind::Null && !is_numeric(arg))
          fail(std::string(name) + " vraagt getallen of bedragen, niet " + kind_name(arg), e.pos);
        e.kind = (e.fn == ast::AggregateFn::Avg && arg == Kind::Int) ? Kind::Float : arg;
        break;
      case ast::AggregateFn::Min:
      case ast::AggregateFn::Max:
        if (arg == Kind::Raw) fail(std::string(name) + " kan geen binaire waarden vergelijken", e.pos);
        e.kind = arg;
        break;
    }
    e.slot = static_cast<int>(place.query->aggregates.size());
    place.query->aggregates.push_back(&e);
  }

  void subquery(Expr& e) {
    ast::Select& s = *e.subquery;
    select(s);
    if (s.column_names.size() != 1) fail("Een subquery als waarde moet precies één kolom opleveren", e.pos);
    e.kind = s.star ? field_kind(s.from.schema->fields[0].type) : s.items[0].expr->kind;
  }

  Catalog& catalog_;
  const ParameterValues& params_;
  std::vector<ast::TableRef*> scopes_;  // outermost first
  ast::Statement* statement_ = nullptr;
};

}  // namespace

void bind_statement(ast::Statement& statement, Catalog& catalog, const ParameterValues& parameters) {
  Binder(catalog, parameters).statement(statement);
}

}  // namespace engine::sql
