#pragma once
// Field values as lossdb prints them, and CSV rows.
//
// The output does not depend on the locale: money has a decimal point and two
// to four decimals (all four only where they are needed), numbers print in
// the shortest form that reads back to the same double, dates as
// YYYY-MM-DD, times as HH:MM:SS with milliseconds when there are any, logical
// fields as True/False, and raw bytes (BCD, bytes, blob references) as hex.
// An empty field prints as nothing. Alpha text is printed as stored
// (Windows-1252).
#include <string>
#include <vector>

#include "platform/engine/schema.h"
#include "platform/engine/value.h"

namespace lossdb {

std::string field_text(const engine::Value& value, engine::FieldType type);
// For values whose field type is unknown (SQL results): money columns print
// as numbers.
std::string value_text(const engine::Value& value);

// Money in ten-thousandths as "-1234.50" / "0.1234".
std::string money_text(int64_t units);
// A Paradox day number (1 = 1 January of year 1) as YYYY-MM-DD.
std::string date_text(int64_t day_number);

// One CSV line (no line end): fields with a comma, quote or line break are
// quoted, quotes doubled.
std::string csv_line(const std::vector<std::string>& fields);

}  // namespace lossdb
