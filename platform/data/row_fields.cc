#include "platform/data/row_fields.h"

#include "platform/paradox/field_codec.h"

namespace data {

using engine::FieldType;

FieldView read_view(const engine::Record& row, const engine::FieldPlace& place) {
  FieldView out;
  const uint8_t* p = row.bytes().data() + place.offset;
  const int w = place.width;
  if (paradox::is_blank(p, w)) return out;
  switch (place.type) {
    case FieldType::Alpha: {
      int n = 0;
      while (n < w && p[n] != 0) ++n;
      out.kind = FieldView::Text;
      out.s = std::string_view(reinterpret_cast<const char*>(p), n);
      return out;
    }
    case FieldType::Short:
      out.kind = FieldView::Int;
      out.i = paradox::decode_short(p);
      return out;
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Time:
      out.kind = FieldView::Int;
      out.i = paradox::decode_long(p);
      return out;
    case FieldType::Money:
    case FieldType::Number:
    case FieldType::Timestamp:
      out.kind = FieldView::Float;
      out.f = paradox::decode_double(p);
      return out;
    case FieldType::Logical:
      out.kind = FieldView::Bool;
      out.i = paradox::decode_logical(p) ? 1 : 0;
      return out;
    default:
      out.kind = FieldView::Raw;
      out.s = std::string_view(reinterpret_cast<const char*>(p), w);
      return out;
  }
}

FieldView view_of(const engine::Value& v) {
  FieldView out;
  if (v.is_int()) {
    out.kind = FieldView::Int;
    out.i = v.as_int();
  } else if (v.is_float()) {
    out.kind = FieldView::Float;
    out.f = v.as_float();
  } else if (v.is_text()) {
    out.kind = FieldView::Text;
    out.s = v.as_text();
  } else if (v.is_bool()) {
    out.kind = FieldView::Bool;
    out.i = v.as_bool() ? 1 : 0;
  } else if (v.is_raw()) {
    out.kind = FieldView::Raw;
    const engine::Value::Raw& raw = v.as_raw();
    out.s = std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size());
  }
  return out;
}

bool same_value(const FieldView& a, const FieldView& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case FieldView::Null: return true;
    case FieldView::Int:
    case FieldView::Bool: return a.i == b.i;
    case FieldView::Float: return a.f == b.f;
    case FieldView::Text:
    case FieldView::Raw: return a.s == b.s;
  }
  return false;
}

}  // namespace data
