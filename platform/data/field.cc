#include "platform/data/field.h"

#include <cmath>
#include <cstdint>

#include "platform/base/errors.h"
#include "platform/base/format_settings.h"
#include "platform/data/dataset.h"
#include "platform/data/value_convert.h"

namespace data {

using engine::Value;

Field::Field(base::Component* owner, const std::string& component_name, DataSet* dataset,
             const std::string& field_name)
    : base::Component(owner, component_name), field_name_(field_name) {
  if (dataset) dataset->attach_field(this);
}

Field::~Field() {
  if (dataset_) dataset_->detach_field(this);
}

void Field::bind(int column, engine::FieldType type, int size) {
  column_ = column;
  type_ = type;
  size_ = size;
}

bool Field::is_numeric() const { return is_numeric_type(type_); }

Value Field::value() const {
  if (!dataset_ || column_ < 0) return Value();
  return dataset_->active_row().get(column_);
}

Value Field::value(const engine::Record& row) const {
  if (column_ < 0 || row.bytes().empty()) return Value();
  return row.get(column_);
}

bool Field::is_null() const { return value().is_null(); }

int32_t Field::as_int() const {
  int64_t v = value_int(value());
  if (v < INT32_MIN || v > INT32_MAX)
    throw base::RangeError("Waarde van veld '" + field_name_ + "' past niet in een geheel getal");
  return static_cast<int32_t>(v);
}

double Field::as_float() const { return value_float(value()); }

base::Currency Field::as_currency() const { return base::Currency::from_double(as_float()); }

std::string Field::as_text() const { return value_text(value(), type_); }

bool Field::as_bool() const {
  Value v = value();
  if (v.is_null()) return false;
  if (v.is_bool()) return v.as_bool();
  return to_field_value(v, engine::FieldType::Logical, field_name_).as_bool();
}

std::string Field::display_text(const engine::Record& row) const {
  Value v = value(row);
  if (v.is_null()) return {};
  if (!display_format_.empty() && is_numeric()) return base::format_float(display_format_, value_float(v));
  return value_text(v, type_);
}

std::string Field::display_text() const {
  if (!dataset_ || column_ < 0) return {};
  return display_text(dataset_->active_row());
}

Value Field::converted(const Value& v) const { return to_field_value(v, type_, field_name_); }

void Field::set_value(const Value& v) {
  if (!dataset_ || column_ < 0)
    throw base::DbError("Veld '" + field_name_ + "' hoort niet bij een geopende dataset");
  dataset_->set_field_value(*this, converted(v));
}

void Field::set_int(int32_t v) { set_value(Value(static_cast<int64_t>(v))); }
void Field::set_float(double v) { set_value(Value(v)); }
void Field::set_text(const std::string& text) { set_value(Value(text)); }
void Field::set_bool(bool v) { set_value(Value(v)); }
void Field::clear() { set_value(Value()); }

void Field::set_currency(base::Currency v) {
  if (is_integer_type(type_)) {
    set_value(Value(static_cast<int64_t>(std::llround(v.to_double()))));
  } else {
    set_value(Value(v.to_double()));
  }
}

}  // namespace data
