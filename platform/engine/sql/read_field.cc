#include "platform/engine/sql/read_field.h"

#include <cmath>

#include "platform/base/currency.h"
#include "platform/paradox/field_codec.h"

namespace engine::sql {
namespace {

// Largest amount a money value holds: the ten-thousandths must fit 64 bits
// (as for every other money value of a statement).
constexpr double kMaxMoney = 922337203685477.0;

}  // namespace

void read_field(const uint8_t* record, const FieldPlace& place, Datum& out) {
  const uint8_t* p = record + place.offset;
  const int w = place.width;
  out.i = 0;
  out.f = 0;
  out.s.clear();
  out.raw.clear();
  if (place.type == FieldType::Alpha) {
    // Text ends at its first zero; an empty text reads as null.
    int n = 0;
    while (n < w && p[n] != 0) ++n;
    if (n == 0) {
      out.kind = Kind::Null;
      return;
    }
    out.kind = Kind::Text;
    out.s.assign(reinterpret_cast<const char*>(p), n);
    return;
  }
  if (paradox::is_blank(p, w)) {
    out.kind = Kind::Null;
    return;
  }
  switch (place.type) {
    case FieldType::Short:
      out.kind = Kind::Int;
      out.i = paradox::decode_short(p);
      return;
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Time:
      out.kind = Kind::Int;
      out.i = paradox::decode_long(p);
      return;
    case FieldType::Money:
    case FieldType::Number:
    case FieldType::Timestamp: {
      const double v = paradox::decode_double(p);
      if (std::isnan(v)) {
        out.kind = Kind::Null;
      } else if (place.type == FieldType::Money && std::isfinite(v) && std::fabs(v) <= kMaxMoney) {
        out.kind = Kind::Money;
        out.i = base::Currency::from_double(v).units;
      } else {
        out.kind = Kind::Float;
        out.f = v;
      }
      return;
    }
    case FieldType::Logical:
      out.kind = Kind::Bool;
      out.i = paradox::decode_logical(p) ? 1 : 0;
      return;
    default:
      out.kind = Kind::Raw;
      out.raw.assign(p, p + w);
      return;
  }
}

}  // namespace engine::sql
