#include "platform/base/format_settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/base/errors.h"

namespace base {

FormatSettings& format_settings() {
  static FormatSettings settings;
  return settings;
}

namespace {

// Splits a display format into its digit places before and after the point.
struct NumberPattern {
  bool grouped = false;
  int decimals = 0;      // digit places after the point
  int min_integer = 0;   // '0' places before the point
};

NumberPattern parse_pattern(const std::string& format) {
  NumberPattern p;
  bool after_point = false;
  for (char c : format) {
    if (c == '.') after_point = true;
    else if (c == ',' && !after_point) p.grouped = true;
    else if (c == '0' || c == '#') {
      if (after_point) ++p.decimals;
      else if (c == '0') ++p.min_integer;
    }
  }
  return p;
}

std::string group_thousands(const std::string& digits, char separator) {
  std::string out;
  int count = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (count > 0 && count % 3 == 0) out.insert(out.begin(), separator);
    out.insert(out.begin(), *it);
    ++count;
  }
  return out;
}

}  // namespace

std::string format_float(const std::string& format, double value) {
  const FormatSettings& fs = format_settings();
  NumberPattern p = parse_pattern(format);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", p.decimals, std::fabs(value));
  std::string text = buf;
  std::string int_part = text, frac_part;
  if (auto dot = text.find('.'); dot != std::string::npos) {
    int_part = text.substr(0, dot);
    frac_part = text.substr(dot + 1);
  }
  while (static_cast<int>(int_part.size()) < p.min_integer) int_part.insert(int_part.begin(), '0');
  if (p.min_integer == 0 && int_part == "0" && !frac_part.empty()) int_part.clear();
  if (p.grouped) int_part = group_thousands(int_part, fs.thousand_separator);
  std::string out = int_part;
  if (!frac_part.empty()) out += fs.decimal_separator + frac_part;
  bool is_zero = true;
  for (char c : out) if (c >= '1' && c <= '9') is_zero = false;
  if (value < 0 && !is_zero) out.insert(out.begin(), '-');
  return out;
}

std::string format_date(const std::string& format, int year, int month, int day) {
  const FormatSettings& fs = format_settings();
  std::string out;
  for (size_t i = 0; i < format.size();) {
    auto run = [&](char c) { size_t n = 0; while (i + n < format.size() && (format[i + n] | 0x20) == c) ++n; return n; };
    char c = static_cast<char>(format[i] | 0x20);
    char buf[16];
    if (c == 'd') {
      size_t n = run('d');
      std::snprintf(buf, sizeof buf, n >= 2 ? "%02d" : "%d", day);
      out += buf; i += n;
    } else if (c == 'm') {
      size_t n = run('m');
      std::snprintf(buf, sizeof buf, n >= 2 ? "%02d" : "%d", month);
      out += buf; i += n;
    } else if (c == 'y') {
      size_t n = run('y');
      if (n <= 2) std::snprintf(buf, sizeof buf, "%02d", year % 100);
      else std::snprintf(buf, sizeof buf, "%04d", year);
      out += buf; i += n;
    } else if (format[i] == '-' || format[i] == '/') {
      out += fs.date_separator; ++i;
    } else {
      out += format[i]; ++i;
    }
  }
  return out;
}

double parse_float(const std::string& text) {
  const FormatSettings& fs = format_settings();
  std::string plain;
  for (char c : text) {
    if (c == fs.thousand_separator) continue;
    if (c == ' ') continue;
    plain += (c == fs.decimal_separator) ? '.' : c;
  }
  if (plain.empty()) throw ConvertError("'" + text + "' is geen geldig getal");
  char* end = nullptr;
  double v = std::strtod(plain.c_str(), &end);
  if (end == plain.c_str() || *end != '\0') throw ConvertError("'" + text + "' is geen geldig getal");
  return v;
}

}  // namespace base
