#include "host/lossdb/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/base/currency.h"

namespace lossdb {
namespace {

using engine::FieldType;

constexpr int64_t kMsPerDay = 86400000;

std::string shortest(double v) {
  char buf[32];
  auto result = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, result.ptr);
}

std::string hex(const engine::Value::Raw& raw) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : raw) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

std::string time_text(int64_t ms) {
  char buf[32];
  int64_t s = ms / 1000;
  int milli = static_cast<int>(ms % 1000);
  if (milli != 0) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60), milli);
  } else {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60));
  }
  return buf;
}

std::string timestamp_text(double ms_since_year_one) {
  if (!std::isfinite(ms_since_year_one)) return shortest(ms_since_year_one);
  int64_t ms = static_cast<int64_t>(std::floor(ms_since_year_one));
  // Paradox counts timestamps in milliseconds from the start of day 1.
  int64_t day = ms / kMsPerDay;
  int64_t in_day = ms % kMsPerDay;
  if (in_day < 0) {
    in_day += kMsPerDay;
    --day;
  }
  return date_text(day) + " " + time_text(in_day);
}

}  // namespace

std::string money_text(int64_t units) {
  bool negative = units < 0;
  // Unsigned arithmetic keeps the most negative count printable.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  uint64_t whole = magnitude / 10000;
  unsigned fraction = static_cast<unsigned>(magnitude % 10000);
  char buf[48];
  if (fraction % 100 == 0) {
    std::snprintf(buf, sizeof buf, "%s%llu.%02u", negative ? "-" : "", static_cast<unsigned long long>(whole),
                  fraction / 100);
  } else {
    std::snprintf(buf, sizeof buf, "%s%llu.%04u", negative ? "-" : "", static_cast<unsigned long long>(whole),
                  fraction);
  }
  return buf;
}

std::string date_text(int64_t day_number) {
  // Days from 1 January of year 1 to the civil date (proleptic Gregorian),
  // after the well-known era-based conversion.
  int64_t z = day_number - 1 + 306;  // shift to 1 March of year 0
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                static_cast<long long>(d));
  return buf;
}

std::string field_text(const engine::Value& value, FieldType type) {
  if (value.is_null()) return "";
  switch (type) {
    case FieldType::Money:
      if (value.is_float()) return money_text(base::Currency::from_double(value.as_float()).units);
      break;
    case FieldType::Date:
      if (value.is_int()) return date_text(value.as_int());
      break;
    case FieldType::Time:
      if (value.is_int()) return time_text(value.as_int());
      break;
    case FieldType::Timestamp:
      if (value.is_float()) return timestamp_text(value.as_float());
      break;
    default:
      break;
  }
  return value_text(value);
}

std::string value_text(const engine::Value& value) {
  if (value.is_null()) return "";
  if (value.is_int()) return std::to_string(value.as_int());
  if (value.is_float()) return shortest(value.as_float());
  if (value.is_text()) return value.as_text();
  if (value.is_bool()) return value.as_bool() ? "True" : "False";
  return hex(value.as_raw());
}

std::string csv_line(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    const std::string& f = fields[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      line += f;
      continue;
    }
    line += '"';
    for (char c : f) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line;
}

}  // namespace lossdb
