#pragma once
// Conversions between engine values, field kinds and text, shared by fields,
// filters and master links. Text conversions use base::format_settings().
#include <cstdint>
#include <string>

#include "platform/engine/schema.h"
#include "platform/engine/value.h"

namespace data {

bool is_numeric_type(engine::FieldType type);
bool is_integer_type(engine::FieldType type);

// The value as it must be stored in a field of this kind: an integer into an
// alpha field becomes its decimal text, text into a number field is parsed
// (empty text: null). Throws base::ConvertError for text that is no number,
// base::RangeError for a number that the field cannot hold, base::DbError
// for a kind the field cannot take at all. field_name goes into messages.
engine::Value to_field_value(const engine::Value& v, engine::FieldType type,
                             const std::string& field_name);

// Plain text of a value: integers in decimal, floats with up to 15
// significant digits and the decimal separator in force, dates in the short
// date format, "" for null and for raw bytes.
std::string value_text(const engine::Value& v, engine::FieldType type);

// Number readings of a value; null reads as 0. Text is parsed (ConvertError).
int64_t value_int(const engine::Value& v);
double value_float(const engine::Value& v);

// Strict decimal integer ("  -12 " is fine, "12a" is not): ConvertError.
int64_t parse_integer(const std::string& text);
// A double as FloatToStr-style text: shortest of up to 15 significant digits.
std::string format_general(double v);

}  // namespace data
