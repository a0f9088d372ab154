#include "platform/engine/record.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/base/errors.h"
#include "platform/paradox/field_codec.h"

namespace engine {
namespace {

int width_of(const FieldDef& f) {
  return paradox::field_width(static_cast<uint8_t>(f.type), static_cast<uint8_t>(f.size));
}

int offset_of(const TableSchema& schema, int field) {
  int offset = 0;
  for (int i = 0; i < field; ++i) offset += width_of(schema.fields[i]);
  return offset;
}

int record_width(const TableSchema& schema) { return offset_of(schema, static_cast<int>(schema.fields.size())); }

// "Verliezen.db: " before a message, or nothing for a schema of no table.
std::string where(const TableSchema& s) { return s.table_name.empty() ? "" : s.table_name + ": "; }

[[noreturn]] void wrong_kind(const TableSchema& s, const FieldDef& f, const char* what) {
  throw base::DbError(where(s) + "field '" + f.name + "': " + what);
}

bool integral(double v) { return std::isfinite(v) && std::floor(v) == v; }

int64_t as_integer(const TableSchema& s, const FieldDef& f, const Value& v) {
  if (v.is_int()) return v.as_int();
  if (v.is_bool()) return v.as_bool() ? 1 : 0;
  if (v.is_float() && integral(v.as_float()) && std::fabs(v.as_float()) < 9.2e18)
    return static_cast<int64_t>(v.as_float());
  wrong_kind(s, f, "a whole number is expected");
}

double as_number(const TableSchema& s, const FieldDef& f, const Value& v) {
  if (v.is_float()) return v.as_float();
  if (v.is_int()) return static_cast<double>(v.as_int());
  wrong_kind(s, f, "a number is expected");
}

void check_range(const TableSchema& s, const FieldDef& f, int64_t v, int64_t lo, int64_t hi) {
  if (v < lo || v > hi) wrong_kind(s, f, "value out of range for the field");
}

}  // namespace

Record::Record(std::shared_ptr<const TableSchema> schema, std::vector<uint8_t> bytes)
    : schema_(std::move(schema)), bytes_(std::move(bytes)) {
  if (static_cast<int>(bytes_.size()) != record_width(*schema_))
    throw base::DbError(where(*schema_) + "record of the wrong size");
}

std::vector<FieldPlace> field_places(const TableSchema& schema) {
  std::vector<FieldPlace> places;
  places.reserve(schema.fields.size());
  int offset = 0;
  for (const FieldDef& f : schema.fields) {
    const int w = width_of(f);
    places.push_back({offset, w, f.type});
    offset += w;
  }
  return places;
}

void Record::swap_bytes(std::vector<uint8_t>& bytes) {
  if (bytes.size() != bytes_.size()) throw base::DbError(where(*schema_) + "record of the wrong size");
  bytes_.swap(bytes);
}

Record Record::blank(std::shared_ptr<const TableSchema> schema) {
  std::vector<uint8_t> bytes(record_width(*schema), 0);
  return Record(std::move(schema), std::move(bytes));
}

static void check_field(const TableSchema& s, int field) {
  if (field < 0 || field >= static_cast<int>(s.fields.size()))
    throw base::DbError(where(s) + "field number " + std::to_string(field) + " unknown");
}

bool Record::is_null(int field) const {
  check_field(*schema_, field);
  const FieldDef& f = schema_->fields[field];
  return paradox::is_blank(bytes_.data() + offset_of(*schema_, field), width_of(f));
}

Value Record::get(int field) const {
  check_field(*schema_, field);
  const FieldDef& f = schema_->fields[field];
  const uint8_t* p = bytes_.data() + offset_of(*schema_, field);
  const int w = width_of(f);
  if (paradox::is_blank(p, w)) return Value(Null{});
  switch (f.type) {
    case FieldType::Alpha: return Value(paradox::decode_alpha(p, w));
    case FieldType::Short: return Value(static_cast<int64_t>(paradox::decode_short(p)));
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Time: return Value(static_cast<int64_t>(paradox::decode_long(p)));
    case FieldType::Money:
    case FieldType::Number:
    case FieldType::Timestamp: return Value(paradox::decode_double(p));
    case FieldType::Logical: return Value(paradox::decode_logical(p));
    default: return Value(Value::Raw(p, p + w));
  }
}

void Record::set(int field, const Value& value) {
  check_field(*schema_, field);
  const TableSchema& s = *schema_;
  const FieldDef& f = s.fields[field];
  uint8_t* p = bytes_.data() + offset_of(s, field);
  const int w = width_of(f);
  if (value.is_null()) {
    std::fill(p, p + w, 0);
    return;
  }
  switch (f.type) {
    case FieldType::Alpha: {
      std::string text;
      if (value.is_text()) text = value.as_text();
      else if (value.is_int()) text = std::to_string(value.as_int());
      else wrong_kind(s, f, "text is expected");
      if (text.find('\0') != std::string::npos) wrong_kind(s, f, "text holds a zero character");
      if (!paradox::encode_alpha(text, p, w))
        wrong_kind(s, f, ("value too long for the field (" + std::to_string(text.size()) + " characters, at most " +
                          std::to_string(w) + ")").c_str());
      return;
    }
    case FieldType::Short: {
      int64_t v = as_integer(s, f, value);
      check_range(s, f, v, -32767, 32767);
      paradox::encode_short(static_cast<int16_t>(v), p);
      return;
    }
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Time: {
      int64_t v = as_integer(s, f, value);
      check_range(s, f, v, -2147483647LL, 2147483647LL);
      paradox::encode_long(static_cast<int32_t>(v), p);
      return;
    }
    case FieldType::Money:
    case FieldType::Number:
    case FieldType::Timestamp: {
      double v = as_number(s, f, value);
      if (!std::isfinite(v)) wrong_kind(s, f, "the number is not finite");
      paradox::encode_double(v, p);
      return;
    }
    case FieldType::Logical:
      if (!value.is_bool()) wrong_kind(s, f, "true or false is expected");
      paradox::encode_logical(value.as_bool(), p);
      return;
    default:
      if (!value.is_raw() || static_cast<int>(value.as_raw().size()) != w)
        wrong_kind(s, f, ("the field's bytes are expected (" + std::to_string(w) + ")").c_str());
      std::copy(value.as_raw().begin(), value.as_raw().end(), p);
      return;
  }
}

}  // namespace engine
