#include "platform/data/value_convert.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/base/errors.h"
#include "platform/base/format_settings.h"

namespace data {

using engine::FieldType;
using engine::Value;

bool is_integer_type(FieldType type) {
  return type == FieldType::Short || type == FieldType::Long || type == FieldType::AutoInc;
}

bool is_numeric_type(FieldType type) {
  return is_integer_type(type) || type == FieldType::Money || type == FieldType::Number ||
         type == FieldType::Bcd;
}

namespace {

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Days since 1 January of year 1 (that day being 1) to a civil date.
void civil_from_days(int64_t paradox_days, int& y, int& m, int& d) {
  int64_t z = paradox_days - 719163 + 719468;  // days since 1970-01-01, shifted to 0000-03-01
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

Value checked_integer(int64_t v, FieldType type, const std::string& field_name) {
  int64_t lo = type == FieldType::Short ? -32768 : INT32_MIN;
  int64_t hi = type == FieldType::Short ? 32767 : INT32_MAX;
  if (v < lo || v > hi)
    throw base::RangeError("Waarde " + std::to_string(v) + " valt buiten het bereik van veld '" +
                           field_name + "'");
  return Value(v);
}

}  // namespace

int64_t parse_integer(const std::string& text) {
  std::string t = trimmed(text);
  bool ok = !t.empty();
  size_t i = (ok && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  if (i == t.size()) ok = false;
  for (size_t j = i; ok && j < t.size(); ++j)
    if (t[j] < '0' || t[j] > '9') ok = false;
  if (ok) {
    errno = 0;
    long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == 0) return v;
  }
  throw base::ConvertError("'" + text + "' is geen geldig geheel getal");
}

std::string format_general(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  std::string s = buf;
  char sep = base::format_settings().decimal_separator;
  for (char& c : s)
    if (c == '.') c = sep;
  return s;
}

int64_t value_int(const Value& v) {
  if (v.is_null()) return 0;
  if (v.is_int()) return v.as_int();
  if (v.is_float()) return std::llround(v.as_float());
  if (v.is_bool()) return v.as_bool() ? 1 : 0;
  if (v.is_text()) return v.as_text().empty() ? 0 : parse_integer(v.as_text());
  throw base::ConvertError("Waarde is geen getal");
}

double value_float(const Value& v) {
  if (v.is_null()) return 0.0;
  if (v.is_float()) return v.as_float();
  if (v.is_int()) return static_cast<double>(v.as_int());
  if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
  if (v.is_text()) return trimmed(v.as_text()).empty() ? 0.0 : base::parse_float(trimmed(v.as_text()));
  throw base::ConvertError("Waarde is geen getal");
}

std::string value_text(const Value& v, FieldType type) {
  if (v.is_null() || v.is_raw()) return {};
  if (v.is_text()) return v.as_text();
  if (v.is_bool()) return v.as_bool() ? "True" : "False";
  if (v.is_float()) return format_general(v.as_float());
  if (type == FieldType::Date && v.as_int() > 0) {
    int y, m, d;
    civil_from_days(v.as_int(), y, m, d);
    return base::format_date(base::format_settings().short_date_format, y, m, d);
  }
  return std::to_string(v.as_int());
}

Value to_field_value(const Value& v, FieldType type, const std::string& field_name) {
  if (v.is_null()) return v;
  switch (type) {
    case FieldType::Alpha:
    case FieldType::Memo:
    case FieldType::FmtMemo:
      return Value(value_text(v, type));
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Time:
      if (v.is_text() && trimmed(v.as_text()).empty()) return Value();
      if (v.is_raw()) break;
      return checked_integer(value_int(v), type == FieldType::Short ? type : FieldType::Long, field_name);
    case FieldType::Money:
    case FieldType::Number:
    case FieldType::Timestamp:
      if (v.is_text() && trimmed(v.as_text()).empty()) return Value();
      if (v.is_raw()) break;
      return Value(value_float(v));
    case FieldType::Logical:
      if (v.is_bool()) return v;
      if (v.is_int()) return Value(v.as_int() != 0);
      if (v.is_text()) {
        std::string t = trimmed(v.as_text());
        if (t.empty()) return Value();
        if (t == "True" || t == "true" || t == "J" || t == "j") return Value(true);
        if (t == "False" || t == "false" || t == "N" || t == "n") return Value(false);
        throw base::ConvertError("'" + v.as_text() + "' is geen geldige logische waarde");
      }
      break;
    default:
      if (v.is_raw()) return v;
      break;
  }
  throw base::DbError("Veld '" + field_name + "' kan deze waarde niet bevatten");
}

}  // namespace data
