#include "platform/engine/sql/server_sql.h"

#include <cstdio>

#include "platform/base/errors.h"
#include "platform/engine/server_database.h"
#include "platform/engine/table.h"
#include "platform/engine/server_table.h"
#include "platform/engine/names.h"

namespace engine::sql {
namespace {

std::string money_text(int64_t units) {
  const bool negative = units < 0;
  const uint64_t u = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%s%llu.%04llu", negative ? "-" : "", static_cast<unsigned long long>(u / 10000),
                static_cast<unsigned long long>(u % 10000));
  return buffer;
}

std::string float_text(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  std::string s = buffer;
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

const char* type_of(Kind kind) {
  switch (kind) {
    case Kind::Int: return "bigint";
    case Kind::Float: return "double precision";
    case Kind::Money: return "numeric";
    case Kind::Bool: return "boolean";
    default: return "varchar";
  }
}

class Writer {
 public:
  explicit Writer(ServerText& out) : out_(out) {}

  std::string table(const ast::TableRef& ref) {
    auto* server = dynamic_cast<ServerTable*>(ref.table.get());
    if (!server) throw base::DbError("Tabel '" + ref.name + "' ligt niet op de databaseserver");
    return quoted(server->server_name());
  }

  std::string value(const Datum& d) {
    switch (d.kind) {
      case Kind::Null: return "NULL";
      case Kind::Int: out_.params.push_back(std::to_string(d.i)); break;
      case Kind::Float: out_.params.push_back(float_text(d.f)); break;
      case Kind::Money: out_.params.push_back(money_text(d.i)); break;
      case Kind::Text: out_.params.push_back(d.s); break;
      case Kind::Bool: out_.params.push_back(std::string(d.i ? "true" : "false")); break;
      case Kind::Raw: throw base::DbError("Bytes als waarde worden niet naar de databaseserver gestuurd");
    }
    return std::string("CAST(? AS ") + type_of(d.kind) + ")";
  }

  std::string column(const ast::Expr& e) {
    const ast::TableRef& ref = *refs_.at(e.depth);
    return "q" + std::to_string(e.depth) + "." + quoted(ref.schema->fields.at(e.field).name);
  }

  std::string as_float(const ast::Expr& e) {
    std::string s = expr(e);
    return "CAST(" + s + " AS double precision)";
  }

  std::string binary(const ast::Expr& e, const char* op) {
    const bool arithmetic =
        e.op == ast::Op::Add || e.op == ast::Op::Sub || e.op == ast::Op::Mul || e.op == ast::Op::Div;
    // Arithmetic the statement does in floating point (any division) is done so there too.
    if (e.kind == Kind::Float && arithmetic) {
      std::string a = as_float(*e.args[0]);
      return "(" + a + " " + op + " " + as_float(*e.args[1]) + ")";
    }
    std::string a = expr(*e.args[0]);
    return "(" + a + " " + op + " " + expr(*e.args[1]) + ")";
  }

  std::string aggregate(const ast::Expr& e) {
    const char* fn = "SUM";
    switch (e.fn) {
      case ast::AggregateFn::Sum: fn = "SUM"; break;
      case ast::AggregateFn::Count: fn = "COUNT"; break;
      case ast::AggregateFn::Min: fn = "MIN"; break;
      case ast::AggregateFn::Max: fn = "MAX"; break;
      case ast::AggregateFn::Avg: fn = "AVG"; break;
    }
    std::string inner = e.count_star ? "*" : (e.distinct ? "DISTINCT " : "") + expr(*e.args.at(0));
    // The result keeps the kind the statement gives it (a sum of whole
    // numbers stays whole, a sum of money stays money).
    return std::string("CAST(") + fn + "(" + inner + ") AS " + type_of(e.kind) + ")";
  }

  std::string expr(const ast::Expr& e) {
    using ast::Op;
    switch (e.op) {
      case Op::Literal:
      case Op::Parameter: return value(e.value);
      case Op::Column: return column(e);
      case Op::Negate: return "(-" + expr(*e.args[0]) + ")";
      case Op::Not: return "(NOT " + expr(*e.args[0]) + ")";
      case Op::Add: return binary(e, "+");
      case Op::Sub: return binary(e, "-");
      case Op::Mul: return binary(e, "*");
      case Op::Div: return binary(e, "/");
      case Op::Eq: return binary(e, "=");
      case Op::Ne: return binary(e, "<>");
      case Op::Lt: return binary(e, "<");
      case Op::Le: return binary(e, "<=");
      case Op::Gt: return binary(e, ">");
      case Op::Ge: return binary(e, ">=");
      case Op::And: return binary(e, "AND");
      case Op::Or: return binary(e, "OR");
      case Op::IsNull: return "(" + expr(*e.args[0]) + " IS NULL)";
      case Op::IsNotNull: return "(" + expr(*e.args[0]) + " IS NOT NULL)";
      case Op::Between: {
        std::string v = expr(*e.args[0]);
        std::string lo = expr(*e.args[1]);
        return "(" + v + " BETWEEN " + lo + " AND " + expr(*e.args[2]) + ")";
      }
      case Op::In: {
        std::string s = "(" + expr(*e.args[0]) + " IN (";
        for (size_t i = 1; i < e.args.size(); ++i) s += (i > 1 ? ", " : "") + expr(*e.args[i]);
        return s + "))";
      }
      case Op::Like: {
        std::string v = expr(*e.args[0]);
        return "(" + v + " LIKE " + expr(*e.args[1]) + " ESCAPE '')";
      }
      case Op::Aggregate: return aggregate(e);
      case Op::Subquery: return "(" + select(*e.subquery) + ")";
    }
    throw base::DbError("Deze bewerking wordt niet naar de databaseserver vertaald");
  }

  std::string select(const ast::Select& s) {
    refs_.push_back(&s.from);
    const std::string me = "q" + std::to_string(refs_.size() - 1);
    std::string sql = "SELECT ";
    if (s.distinct) sql += "DISTINCT ";
    if (s.star) {
      for (size_t i = 0; i < s.from.schema->fields.size(); ++i)
        sql += (i ? ", " : "") + me + "." + quoted(s.from.schema->fields[i].name);
    } else {
      for (size_t i = 0; i < s.items.size(); ++i) sql += (i ? ", " : "") + expr(*s.items[i].expr);
    }
    sql += " FROM " + table(s.from) + " AS " + me;
    if (s.where) sql += " WHERE " + expr(*s.where);
    if (!s.group_by.empty()) {
      sql += " GROUP BY ";
      for (size_t i = 0; i < s.group_by.size(); ++i) sql += (i ? ", " : "") + expr(*s.group_by[i]);
    }
    if (s.having) sql += " HAVING " + expr(*s.having);
    if (!s.order_by.empty()) {
      sql += " ORDER BY ";
      for (size_t i = 0; i < s.order_by.size(); ++i) {
        const ast::OrderItem& o = s.order_by[i];
        sql += (i ? ", " : "") + (o.expr ? expr(*o.expr) : std::to_string(o.column + 1));
        // Empty values come first, as the engine sorts them.
        sql += o.descending ? " DESC NULLS LAST" : " ASC NULLS FIRST";
      }
    }
    refs_.pop_back();
    return sql;
  }

  std::string update(const ast::Update& u) {
    refs_.push_back(&u.table);
    std::string sql = "UPDATE " + table(u.table) + " AS q0 SET ";
    for (size_t i = 0; i < u.assignments.size(); ++i) {
      const ast::Assignment& a = u.assignments[i];
      sql += (i ? ", " : "") + quoted(u.table.schema->fields.at(a.field).name) + " = " + expr(*a.value);
    }
    if (u.where) sql += " WHERE " + expr(*u.where);
    refs_.pop_back();
    return sql;
  }

  std::string insert(const ast::Insert& ins) {
    refs_.push_back(&ins.table);
    std::string sql = "INSERT INTO " + table(ins.table) + " (";
    for (size_t i = 0; i < ins.fields.size(); ++i)
      sql += (i ? ", " : "") + quoted(ins.table.schema->fields.at(ins.fields[i]).name);
    sql += ") VALUES ";
    for (size_t r = 0; r < ins.rows.size(); ++r) {
      sql += (r ? ", (" : "(");
      for (size_t i = 0; i < ins.rows[r].size(); ++i) sql += (i ? ", " : "") + expr(*ins.rows[r][i]);
      sql += ")";
    }
    refs_.pop_back();
    return sql;
  }

  std::string remove(const ast::Delete& d) {
    refs_.push_back(&d.table);
    std::string sql = "DELETE FROM " + table(d.table) + " AS q0";
    if (d.where) sql += " WHERE " + expr(*d.where);
    refs_.pop_back();
    return sql;
  }

  std::string lock(const ast::TableRef& ref, const ast::Expr* where) {
    refs_.push_back(&ref);
    std::string sql = "SELECT 1 FROM " + table(ref) + " AS q0";
    if (where) sql += " WHERE " + expr(*where);
    sql += " FOR UPDATE";
    refs_.pop_back();
    return sql;
  }

 private:
  ServerText& out_;
  std::vector<const ast::TableRef*> refs_;
};

}  // namespace

ServerText server_text(const ast::Statement& statement) {
  ServerText out;
  Writer w(out);
  switch (statement.kind) {
    case ast::Statement::Kind::Select: out.sql = w.select(*statement.select); break;
    case ast::Statement::Kind::Update: out.sql = w.update(*statement.update); break;
    case ast::Statement::Kind::Insert: out.sql = w.insert(*statement.insert); break;
    case ast::Statement::Kind::Delete: out.sql = w.remove(*statement.remove); break;
  }
  return out;
}

ServerText server_lock_text(const ast::Statement& statement) {
  ServerText out;
  Writer w(out);
  if (statement.kind == ast::Statement::Kind::Update)
    out.sql = w.lock(statement.update->table, statement.update->where.get());
  else if (statement.kind == ast::Statement::Kind::Delete)
    out.sql = w.lock(statement.remove->table, statement.remove->where.get());
  return out;
}

}  // namespace engine::sql
