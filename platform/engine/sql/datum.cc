#include "platform/engine/sql/datum.h"

#include <cmath>
#include <limits>

#include "platform/base/currency.h"
#include "platform/base/errors.h"

namespace engine::sql {
namespace {

// Largest amount a money value holds: the ten-thousandths must fit 64 bits.
constexpr double kMaxMoney = 922337203685477.0;

[[noreturn]] void fail(const std::string& message) { throw base::DbError(message); }

double as_double(const Datum& d) {
  // Stored through a volatile so that the result is a plain double also on
  // 32-bit x86, where the x87 unit would otherwise hand back a quotient with
  // extra precision: money 0.1 must compare equal to the number 0.1.
  volatile double v = 0;
  switch (d.kind) {
    case Kind::Int: v = static_cast<double>(d.i); break;
    case Kind::Money: v = static_cast<double>(d.i) / 10000.0; break;
    case Kind::Float: v = d.f; break;
    default: break;
  }
  return v;
}

int64_t checked_add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) fail("Uitkomst van een berekening is te groot");
  return r;
}

int64_t checked_sub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) fail("Uitkomst van een berekening is te groot");
  return r;
}

int64_t checked_mul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) fail("Uitkomst van een berekening is te groot");
  return r;
}

int64_t money_units(const Datum& d) { return d.kind == Kind::Money ? d.i : checked_mul(d.i, 10000); }

Datum checked_number(double v) {
  if (!std::isfinite(v)) fail("Uitkomst van een berekening is te groot");
  return Datum::number(v);
}

// A whole number against an amount in ten-thousandths, without overflow:
// the amount splits into whole units (rounded down) and a remainder.
int compare_int_money(int64_t n, int64_t units) {
  int64_t whole = units / 10000, rest = units % 10000;
  if (rest < 0) {
    whole -= 1;
    rest += 10000;
  }
  if (n != whole) return n < whole ? -1 : 1;
  return rest > 0 ? -1 : 0;
}

int sign(double a, double b) { return a < b ? -1 : (b < a ? 1 : 0); }

// A whole number for a whole-number field: from an integer, or from a
// number or amount without fraction.
bool whole_number(const Datum& d, int64_t* out) {
  if (d.kind == Kind::Int) {
    *out = d.i;
    return true;
  }
  double v = as_double(d);
  if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 9.0e18) return false;
  *out = static_cast<int64_t>(v);
  return true;
}

std::string field_name(const FieldDef& field) { return "'" + field.name + "'"; }

Value whole_for_field(const Datum& d, const FieldDef& field, int64_t lo, int64_t hi) {
  int64_t v = 0;
  if (!whole_number(d, &v)) fail("Veld " + field_name(field) + " vraagt een geheel getal");
  if (v < lo || v > hi)
    fail("Waarde " + std::to_string(v) + " valt buiten het bereik van veld " + field_name(field));
  return Value(v);
}

}  // namespace

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Null: return "leeg";
    case Kind::Int: return "geheel getal";
    case Kind::Float: return "getal";
    case Kind::Money: return "geldbedrag";
    case Kind::Text: return "tekst";
    case Kind::Bool: return "logische waarde";
    case Kind::Raw: return "binaire waarde";
  }
  return "?";
}

bool is_numeric(Kind kind) { return kind == Kind::Int || kind == Kind::Float || kind == Kind::Money; }

Datum Datum::integer(int64_t v) {
  Datum d;
  d.kind = Kind::Int;
  d.i = v;
  return d;
}

Datum Datum::number(double v) {
  Datum d;
  d.kind = Kind::Float;
  d.f = v;
  return d;
}

Datum Datum::money(int64_t units) {
  Datum d;
  d.kind = Kind::Money;
  d.i = units;
  return d;
}

Datum Datum::text(std::string v) {
  Datum d;
  d.kind = Kind::Text;
  d.s = std::move(v);
  return d;
}

Datum Datum::boolean(bool v) {
  Datum d;
  d.kind = Kind::Bool;
  d.i = v ? 1 : 0;
  return d;
}

Kind field_kind(FieldType type) {
  switch (type) {
    case FieldType::Alpha: return Kind::Text;
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Time: return Kind::Int;
    case FieldType::Money: return Kind::Money;
    case FieldType::Number:
    case FieldType::Timestamp: return Kind::Float;
    case FieldType::Logical: return Kind::Bool;
    default: return Kind::Raw;
  }
}

Datum from_field(const Value& value, FieldType type) {
  if (value.is_null()) return Datum::null();
  if (value.is_text()) return value.as_text().empty() ? Datum::null() : Datum::text(value.as_text());
  if (value.is_int()) return Datum::integer(value.as_int());
  if (value.is_bool()) return Datum::boolean(value.as_bool());
  if (value.is_float()) {
    double v = value.as_float();
    // A field another program filled with NaN holds no number: it compares
    // with nothing, as an empty field does.
    if (std::isnan(v)) return Datum::null();
    if (type == FieldType::Money && std::isfinite(v) && std::fabs(v) <= kMaxMoney)
      return Datum::money(base::Currency::from_double(v).units);
    return Datum::number(v);
  }
  Datum d;
  d.kind = Kind::Raw;
  d.raw = value.as_raw();
  return d;
}

Datum from_param(const Value& value) {
  if (value.is_null()) return Datum::null();
  if (value.is_text()) return Datum::text(value.as_text());
  if (value.is_int()) return Datum::integer(value.as_int());
  if (value.is_bool()) return Datum::boolean(value.as_bool());
  if (value.is_float()) return Datum::number(value.as_float());
  Datum d;
  d.kind = Kind::Raw;
  d.raw = value.as_raw();
  return d;
}

Value to_result(const Datum& d) {
  switch (d.kind) {
    case Kind::Null: return Value();
    case Kind::Int: return Value(d.i);
    case Kind::Float: return Value(d.f);
    case Kind::Money: return Value(static_cast<double>(d.i) / 10000.0);
    case Kind::Text: return Value(d.s);
    case Kind::Bool: return Value(d.i != 0);
    case Kind::Raw: return Value(d.raw);
  }
  return Value();
}

bool assignable(Kind from, FieldType type) {
  if (from == Kind::Null) return true;
  Kind to = field_kind(type);
  if (is_numeric(to)) return is_numeric(from);
  return from == to;
}

Value to_field(const Datum& d, const FieldDef& field) {
  if (d.is_null()) return Value();
  if (!assignable(d.kind, field.type))
    fail("Veld " + field_name(field) + " kan geen " + kind_name(d.kind) + " bevatten");
  switch (field.type) {
    case FieldType::Alpha:
      if (static_cast<int>(d.s.size()) > field.size)
        fail("Tekst te lang voor veld " + field_name(field) + " (hoogstens " + std::to_string(field.size) +
             (field.size == 1 ? " teken)" : " tekens)"));
      return d.s.empty() ? Value() : Value(d.s);
    case FieldType::Short: return whole_for_field(d, field, -32767, 32767);
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Time: return whole_for_field(d, field, -2147483647, 2147483647);
    case FieldType::Money: {
      if (d.kind == Kind::Money) return Value(static_cast<double>(d.i) / 10000.0);
      double v = as_double(d);
      if (!std::isfinite(v)) fail("Veld " + field_name(field) + " kan geen oneindig of ongedefinieerd bedrag bevatten");
      if (std::fabs(v) > kMaxMoney) fail("Bedrag te groot voor veld " + field_name(field));
      return Value(base::Currency::from_double(v).to_double());
    }
    case FieldType::Number:
    case FieldType::Timestamp: return Value(as_double(d));
    case FieldType::Logical: return Value(d.i != 0);
    default: return Value(d.raw);
  }
}

double numeric_value(const Datum& d) { return as_double(d); }

bool comparable(Kind a, Kind b) {
  if (a == Kind::Null || b == Kind::Null) return true;
  if (is_numeric(a) && is_numeric(b)) return true;
  return a == b && a != Kind::Raw;
}

int compare(const Datum& a, const Datum& b) {
  if (is_numeric(a.kind) && is_numeric(b.kind)) {
    if (a.kind == Kind::Float || b.kind == Kind::Float) return sign(as_double(a), as_double(b));
    if (a.kind == b.kind) return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    return a.kind == Kind::Int ? compare_int_money(a.i, b.i) : -compare_int_money(b.i, a.i);
  }
  if (a.kind == Kind::Text && b.kind == Kind::Text) {
    int c = a.s.compare(b.s);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (a.kind == Kind::Bool && b.kind == Kind::Bool) return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
  fail(std::string("Kan ") + kind_name(a.kind) + " niet vergelijken met " + kind_name(b.kind));
}

int order(const Datum& a, const Datum& b) {
  if (a.is_null() || b.is_null()) return a.is_null() == b.is_null() ? 0 : (a.is_null() ? -1 : 1);
  if (comparable(a.kind, b.kind)) return compare(a, b);
  if (a.kind == Kind::Raw && b.kind == Kind::Raw) return a.raw < b.raw ? -1 : (b.raw < a.raw ? 1 : 0);
  int ka = is_numeric(a.kind) ? 1 : static_cast<int>(a.kind);
  int kb = is_numeric(b.kind) ? 1 : static_cast<int>(b.kind);
  return ka < kb ? -1 : 1;
}

Kind result_kind(ArithOp op, Kind a, Kind b) {
  if (a == Kind::Null || b == Kind::Null) return Kind::Null;
  if (op == ArithOp::Div || a == Kind::Float || b == Kind::Float) return Kind::Float;
  if (a == Kind::Money && b == Kind::Money) return op == ArithOp::Mul ? Kind::Float : Kind::Money;
  if (a == Kind::Money || b == Kind::Money) return Kind::Money;
  return Kind::Int;
}

Datum arithmetic(ArithOp op, const Datum& a, const Datum& b) {
  if (a.is_null() || b.is_null()) return Datum::null();
  if (!is_numeric(a.kind) || !is_numeric(b.kind))
    fail(std::string("Kan niet rekenen met ") + kind_name(is_numeric(a.kind) ? b.kind : a.kind));
  if (op == ArithOp::Div && as_double(b) == 0.0) fail("Deling door nul");
  switch (result_kind(op, a.kind, b.kind)) {
    case Kind::Int:
      if (op == ArithOp::Add) return Datum::integer(checked_add(a.i, b.i));
      if (op == ArithOp::Sub) return Datum::integer(checked_sub(a.i, b.i));
      return Datum::integer(checked_mul(a.i, b.i));
    case Kind::Money:
      if (op == ArithOp::Add) return Datum::money(checked_add(money_units(a), money_units(b)));
      if (op == ArithOp::Sub) return Datum::money(checked_sub(money_units(a), money_units(b)));
      return Datum::money(checked_mul(a.i, b.i));  // one side is money, the other a whole number
    default: break;
  }
  double x = as_double(a), y = as_double(b);
  switch (op) {
    case ArithOp::Add: return checked_number(x + y);
    case ArithOp::Sub: return checked_number(x - y);
    case ArithOp::Mul: return checked_number(x * y);
    case ArithOp::Div: return checked_number(x / y);
  }
  return Datum::null();
}

Datum negate(const Datum& a) {
  switch (a.kind) {
    case Kind::Null: return a;
    case Kind::Int: return Datum::integer(checked_sub(0, a.i));
    case Kind::Money: return Datum::money(checked_sub(0, a.i));
    case Kind::Float: return Datum::number(-a.f);
    default: fail(std::string("Kan niet rekenen met ") + kind_name(a.kind));
  }
}

}  // namespace engine::sql
