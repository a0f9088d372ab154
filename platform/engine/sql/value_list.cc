#include "platform/engine/sql/value_list.h"

#include <cmath>

namespace engine::sql {

ValueList::ValueList(const std::vector<Datum>& items) {
  for (const Datum& d : items) {
    switch (d.kind) {
      case Kind::Null: has_null_ = true; break;
      case Kind::Int: ints_.insert(d.i); break;
      case Kind::Money: money_.insert(d.i); break;
      case Kind::Float: numbers_.insert(d.f); break;
      case Kind::Text: texts_.insert(d.s); has_text_ = true; break;
      case Kind::Bool: bools_[d.i != 0] = true; has_bool_ = true; break;
      default: has_other_ = true; break;
    }
    if (is_numeric(d.kind)) {
      has_numeric_ = true;
      all_numeric_.insert(numeric_value(d));
    }
  }
}

bool ValueList::numeric_has(const Datum& v) const {
  // A NaN compares with nothing (a set would find it "equal" to anything).
  const double as_number = numeric_value(v);
  if (std::isnan(as_number)) return false;
  switch (v.kind) {
    case Kind::Int: {
      int64_t units = 0;
      if (ints_.count(v.i)) return true;
      if (!__builtin_mul_overflow(v.i, int64_t{10000}, &units) && money_.count(units)) return true;
      return numbers_.count(as_number) > 0;
    }
    case Kind::Money:
      if (money_.count(v.i)) return true;
      if (v.i % 10000 == 0 && ints_.count(v.i / 10000)) return true;
      return numbers_.count(as_number) > 0;
    default:  // Float: compared as doubles with every kind of number
      return all_numeric_.count(as_number) > 0;
  }
}

std::optional<Datum> ValueList::find(const Datum& v) const {
  bool found = false;
  if (is_numeric(v.kind)) {
    if (has_text_ || has_bool_ || has_other_) return std::nullopt;
    found = numeric_has(v);
  } else if (v.kind == Kind::Text) {
    if (has_numeric_ || has_bool_ || has_other_) return std::nullopt;
    found = texts_.count(v.s) > 0;
  } else if (v.kind == Kind::Bool) {
    if (has_numeric_ || has_text_ || has_other_) return std::nullopt;
    found = bools_[v.i != 0];
  } else {
    return std::nullopt;
  }
  if (found) return Datum::boolean(true);
  return has_null_ ? Datum::null() : Datum::boolean(false);
}

}  // namespace engine::sql
