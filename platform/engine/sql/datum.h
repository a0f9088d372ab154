#pragma once
// A value while a statement runs.
//
// Statements compute with their own small set of kinds: whole numbers,
// floating numbers, money (a count of ten-thousandths, so sums of amounts are
// exact), text, logical values, opaque bytes and null. Values read from a
// field or bound to a parameter are turned into a Datum at the edge, and back
// into an engine::Value when they leave the statement.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/schema.h"
#include "platform/engine/value.h"

namespace engine::sql {

enum class Kind { Null, Int, Float, Money, Text, Bool, Raw };

// The kind's name as a user reads it in a message ("tekst", "geheel getal").
const char* kind_name(Kind kind);
bool is_numeric(Kind kind);

struct Datum {
  Kind kind = Kind::Null;
  int64_t i = 0;  // Int; Money in ten-thousandths; Bool as 0 or 1
  double f = 0;   // Float
  std::string s;  // Text
  std::vector<uint8_t> raw;

  static Datum null() { return Datum{}; }
  static Datum integer(int64_t v);
  static Datum number(double v);
  static Datum money(int64_t units);
  static Datum text(std::string v);
  static Datum boolean(bool v);

  bool is_null() const { return kind == Kind::Null; }
  bool is_true() const { return kind == Kind::Bool && i != 0; }
};

// The kind a field of this type reads as.
Kind field_kind(FieldType type);
// A field's value as read from a record.
Datum from_field(const Value& value, FieldType type);
// A parameter's bound value.
Datum from_param(const Value& value);
// A value handed out in a result set (money leaves as a double).
Value to_result(const Datum& d);
// The value to store into the field. Throws base::DbError, naming the field,
// when the value does not suit the field (wrong kind, out of range, a
// fraction for a whole-number field).
Value to_field(const Datum& d, const FieldDef& field);
// True when a value of kind `from` may be stored into a field of this type.
bool assignable(Kind from, FieldType type);

// A numeric value as the double that comparisons with numbers use.
double numeric_value(const Datum& d);

// Whether values of these kinds can be compared with each other; null goes
// with everything.
bool comparable(Kind a, Kind b);
// Three-way comparison of two non-null values of comparable kinds.
int compare(const Datum& a, const Datum& b);
// A total order for sorting and grouping: null before everything, then by
// kind for kinds that cannot be compared.
int order(const Datum& a, const Datum& b);

// Arithmetic on non-null numeric values. Overflow and division by zero throw
// base::DbError. The kind of the result follows result_kind().
enum class ArithOp { Add, Sub, Mul, Div };
Kind result_kind(ArithOp op, Kind a, Kind b);
Datum arithmetic(ArithOp op, const Datum& a, const Datum& b);
Datum negate(const Datum& a);

}  // namespace engine::sql
