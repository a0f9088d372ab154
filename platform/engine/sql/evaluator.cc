#include "platform/engine/sql/evaluator.h"

#include "platform/base/errors.h"

namespace engine::sql {
namespace {

using ast::Expr;
using ast::Op;

Datum logic_and(const Expr& e, const Env& env) {
  Datum left = evaluate(*e.args[0], env);
  if (left.kind == Kind::Bool && !left.i) return left;
  Datum right = evaluate(*e.args[1], env);
  if (right.kind == Kind::Bool && !right.i) return right;
  if (left.is_null() || right.is_null()) return Datum::null();
  return Datum::boolean(true);
}

Datum logic_or(const Expr& e, const Env& env) {
  Datum left = evaluate(*e.args[0], env);
  if (left.is_true()) return left;
  Datum right = evaluate(*e.args[1], env);
  if (right.is_true()) return right;
  if (left.is_null() || right.is_null()) return Datum::null();
  return Datum::boolean(false);
}

const Datum& column_ref(const Expr& e, const Env& env) {
  static const Datum none;
  if (e.depth < 0 || e.depth >= static_cast<int>(env.rows.size()) || !env.rows[e.depth])
    throw base::DbError("Veld '" + e.name + "' heeft hier geen waarde (" + describe(e.pos) + ")");
  const Row& row = *env.rows[e.depth];
  if (e.field < 0 || e.field >= static_cast<int>(row.size())) return none;
  return row[e.field];
}

// An operand's value, without a copy where it is a field, a literal or a
// parameter (a comparison of every row only looks at them); anything else is
// evaluated into scratch.
const Datum& operand(const Expr& e, const Env& env, Datum& scratch) {
  switch (e.op) {
    case Op::Literal:
    case Op::Parameter: return e.value;
    case Op::Column: return column_ref(e, env);
    default:
      scratch = evaluate(e, env);
      return scratch;
  }
}

Datum comparison(const Expr& e, const Env& env) {
  Datum scratch_a, scratch_b;
  const Datum& a = operand(*e.args[0], env, scratch_a);
  const Datum& b = operand(*e.args[1], env, scratch_b);
  if (a.is_null() || b.is_null()) return Datum::null();
  int c = compare(a, b);
  switch (e.op) {
    case Op::Eq: return Datum::boolean(c == 0);
    case Op::Ne: return Datum::boolean(c != 0);
    case Op::Lt: return Datum::boolean(c < 0);
    case Op::Le: return Datum::boolean(c <= 0);
    case Op::Gt: return Datum::boolean(c > 0);
    default: return Datum::boolean(c >= 0);
  }
}

Datum column(const Expr& e, const Env& env) { return column_ref(e, env); }

Datum with_position(const Expr& e, Datum (*f)(const Expr&, const Env&), const Env& env) {
  try {
    return f(e, env);
  } catch (const base::DbError& err) {
    throw base::DbError(std::string(err.what()) + " (" + describe(e.pos) + ")");
  }
}

Datum arith(const Expr& e, const Env& env) {
  Datum a = evaluate(*e.args[0], env);
  Datum b = evaluate(*e.args[1], env);
  ArithOp op = e.op == Op::Add ? ArithOp::Add : e.op == Op::Sub ? ArithOp::Sub : e.op == Op::Mul ? ArithOp::Mul
                                                                                                 : ArithOp::Div;
  try {
    return arithmetic(op, a, b);
  } catch (const base::DbError& err) {
    throw base::DbError(std::string(err.what()) + " (" + describe(e.pos) + ")");
  }
}

// Three-valued AND of two conditions already computed.
Datum both(const Datum& a, const Datum& b) {
  if ((a.kind == Kind::Bool && !a.i) || (b.kind == Kind::Bool && !b.i)) return Datum::boolean(false);
  if (a.is_null() || b.is_null()) return Datum::null();
  return Datum::boolean(true);
}

Datum between(const Expr& e, const Env& env) {
  Datum v = evaluate(*e.args[0], env);
  Datum lo = evaluate(*e.args[1], env);
  Datum hi = evaluate(*e.args[2], env);
  Datum above = (v.is_null() || lo.is_null()) ? Datum::null() : Datum::boolean(compare(v, lo) >= 0);
  Datum below = (v.is_null() || hi.is_null()) ? Datum::null() : Datum::boolean(compare(v, hi) <= 0);
  return both(above, below);
}

Datum in_list(const Expr& e, const Env& env) {
  Datum v = evaluate(*e.args[0], env);
  if (v.is_null()) return v;
  if (e.constant_list)
    if (std::optional<Datum> found = e.constant_list->find(v)) return *found;
  bool unknown = false;
  for (size_t i = 1; i < e.args.size(); ++i) {
    Datum item = evaluate(*e.args[i], env);
    if (item.is_null())
      unknown = true;
    else if (compare(v, item) == 0)
      return Datum::boolean(true);
  }
  return unknown ? Datum::null() : Datum::boolean(false);
}

// % stands for any run of characters, _ for one character; the rest matches
// itself exactly. Iterative, with one point to return to after a %, so no
// pattern takes more than the product of the two lengths.
bool like(const std::string& text, const std::string& pattern) {
  size_t t = 0, p = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '_' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '%') {
      star = p++;
      resume = t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  return p == pattern.size();
}

Datum like_test(const Expr& e, const Env& env) {
  Datum v = evaluate(*e.args[0], env);
  Datum pattern = evaluate(*e.args[1], env);
  if (v.is_null() || pattern.is_null()) return Datum::null();
  if (v.kind != Kind::Text || pattern.kind != Kind::Text) throw base::DbError("LIKE vraagt tekst");
  return Datum::boolean(like(v.s, pattern.s));
}

Truth truth_of(const Datum& d) {
  if (d.is_null()) return Truth::Unknown;
  return d.kind == Kind::Bool && !d.i ? Truth::False : Truth::True;
}

// A field, literal or parameter in place; null for anything to compute.
const Datum* in_place(const Expr& e, const Env& env) {
  switch (e.op) {
    case Op::Literal:
    case Op::Parameter: return &e.value;
    case Op::Column: return &column_ref(e, env);
    default: return nullptr;
  }
}

}  // namespace

Truth compared(const Expr& e, const Datum& a, const Datum& b) {
  if (a.is_null() || b.is_null()) return Truth::Unknown;
  int c = 0;
  try {
    c = compare(a, b);
  } catch (const base::DbError& err) {
    throw base::DbError(std::string(err.what()) + " (" + describe(e.pos) + ")");
  }
  return outcome(e.op, c);
}

Truth outcome(Op op, int c) {
  bool yes = false;
  switch (op) {
    case Op::Eq: yes = c == 0; break;
    case Op::Ne: yes = c != 0; break;
    case Op::Lt: yes = c < 0; break;
    case Op::Le: yes = c <= 0; break;
    case Op::Gt: yes = c > 0; break;
    default: yes = c >= 0; break;
  }
  return yes ? Truth::True : Truth::False;
}

// Conditions are tested for every row of a walk: tested as three-valued
// truth straight from the fields, literals and parameters they compare,
// without a value made for each comparison or each AND (what evaluate()
// gives, the same rules for null).
Truth truth(const Expr& e, const Env& env) {
  switch (e.op) {
    case Op::And: {
      const Truth left = truth(*e.args[0], env);
      if (left == Truth::False) return left;
      const Truth right = truth(*e.args[1], env);
      if (right == Truth::False) return right;
      return left == Truth::Unknown || right == Truth::Unknown ? Truth::Unknown : Truth::True;
    }
    case Op::Or: {
      const Truth left = truth(*e.args[0], env);
      if (left == Truth::True) return left;
      const Truth right = truth(*e.args[1], env);
      if (right == Truth::True) return right;
      return left == Truth::Unknown || right == Truth::Unknown ? Truth::Unknown : Truth::False;
    }
    case Op::Not: {
      const Truth inner = truth(*e.args[0], env);
      return inner == Truth::Unknown ? inner : inner == Truth::True ? Truth::False : Truth::True;
    }
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge: {
      const Datum* a = in_place(*e.args[0], env);
      const Datum* b = in_place(*e.args[1], env);
      if (a && b) return compared(e, *a, *b);
      break;
    }
    default: break;
  }
  return truth_of(evaluate(e, env));
}

Datum evaluate(const Expr& e, const Env& env) {
  switch (e.op) {
    case Op::Literal:
    case Op::Parameter: return e.value;
    case Op::Column: return column(e, env);
    case Op::Negate: {
      Datum a = evaluate(*e.args[0], env);
      try {
        return negate(a);
      } catch (const base::DbError& err) {
        throw base::DbError(std::string(err.what()) + " (" + describe(e.pos) + ")");
      }
    }
    case Op::Not: {
      Datum a = evaluate(*e.args[0], env);
      return a.is_null() ? a : Datum::boolean(!a.is_true());
    }
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
    case Op::Div: return arith(e, env);
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge: return with_position(e, comparison, env);
    case Op::And: return logic_and(e, env);
    case Op::Or: return logic_or(e, env);
    case Op::Between: return with_position(e, between, env);
    case Op::In: return with_position(e, in_list, env);
    case Op::Like: return with_position(e, like_test, env);
    case Op::IsNull: return Datum::boolean(evaluate(*e.args[0], env).is_null());
    case Op::IsNotNull: return Datum::boolean(!evaluate(*e.args[0], env).is_null());
    case Op::Aggregate:
      if (!env.aggregates || e.slot < 0 || e.slot >= static_cast<int>(env.aggregates->size()))
        throw base::DbError("Totaalfunctie zonder groep (" + describe(e.pos) + ")");
      return (*env.aggregates)[e.slot];
    case Op::Subquery:
      if (!env.runner) throw base::DbError("Subquery kan hier niet worden uitgevoerd (" + describe(e.pos) + ")");
      return env.runner->scalar(*e.subquery, env);
  }
  return Datum::null();
}

bool holds(const Expr* condition, const Env& env) { return !condition || truth(*condition, env) == Truth::True; }

void Accumulator::add(const Env& env) {
  if (agg_->count_star) {
    ++count_;
    return;
  }
  // A field is looked at in place (SUM of an amount reads no copy of it).
  Datum computed;
  const Datum* field = in_place(*agg_->args[0], env);
  if (!field) {
    computed = evaluate(*agg_->args[0], env);
    field = &computed;
  }
  const Datum& v = *field;
  if (v.is_null()) return;
  if (agg_->distinct && !seen_.insert(v).second) return;
  ++count_;
  switch (agg_->fn) {
    case ast::AggregateFn::Count: return;
    case ast::AggregateFn::Sum:
    case ast::AggregateFn::Avg:
      if (!is_numeric(v.kind))
        throw base::DbError(std::string("Kan niet optellen: ") + kind_name(v.kind) + " (" + describe(agg_->pos) +
                            ")");
      if (value_.is_null()) {
        value_ = v;
        return;
      }
      // Amounts to amounts and whole numbers to whole numbers add in place;
      // an overflow goes the long way, which reports it.
      if (value_.kind == v.kind && (v.kind == Kind::Money || v.kind == Kind::Int)) {
        int64_t sum = 0;
        if (!__builtin_add_overflow(value_.i, v.i, &sum)) {
          value_.i = sum;
          return;
        }
      }
      try {
        value_ = arithmetic(ArithOp::Add, value_, v);
      } catch (const base::DbError& err) {
        throw base::DbError(std::string(err.what()) + " (" + describe(agg_->pos) + ")");
      }
      return;
    case ast::AggregateFn::Min:
      if (value_.is_null() || order(v, value_) < 0) value_ = v;
      return;
    case ast::AggregateFn::Max:
      if (value_.is_null() || order(v, value_) > 0) value_ = v;
      return;
  }
}

Datum Accumulator::result() const {
  switch (agg_->fn) {
    case ast::AggregateFn::Count: return Datum::integer(count_);
    case ast::AggregateFn::Avg:
      if (value_.is_null()) return value_;
      if (value_.kind == Kind::Money) {  // rounded to whole ten-thousandths, halves away from zero
        int64_t half = (value_.i < 0 ? -count_ : count_) / 2;
        return Datum::money((value_.i + half) / count_);
      }
      return arithmetic(ArithOp::Div, value_, Datum::integer(count_));
    default: return value_;
  }
}

}  // namespace engine::sql
