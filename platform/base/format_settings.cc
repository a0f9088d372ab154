#include "platform/base/format_settings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/base/errors.h"

namespace base {

FormatSettings& format_settings() {
  static FormatSettings settings;
  return settings;
}

namespace {

// ---- numbers ----

// Splits a display format at its section separators ';' (outside quotes).
std::vector<std::string> split_sections(const std::string& format) {
  std::vector<std::string> sections(1);
  char quote = 0;
  for (char c : format) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.emplace_back();
      continue;
    }
    sections.back() += c;
  }
  return sections;
}

// One piece of a section: a digit place, the decimal point or literal text.
struct Token {
  enum Kind { Zero, Hash, Point, Literal } kind;
  std::string text;  // for Literal
};

struct Pattern {
  std::vector<Token> tokens;
  bool grouped = false;
  int integer_places = 0;   // digit places before the point
  int min_integer = 0;      // '0' places before the point, counted from the point
  int decimals = 0;         // digit places after the point
  int min_decimals = 0;     // up to the last '0' after the point
};

Pattern parse_pattern(const std::string& section) {
  Pattern p;
  bool after_point = false;
  bool seen_zero_before = false;
  for (size_t i = 0; i < section.size(); ++i) {
    char c = section[i];
    if (c == '"' || c == '\'') {
      size_t end = section.find(c, i + 1);
      if (end == std::string::npos) end = section.size();
      p.tokens.push_back({Token::Literal, section.substr(i + 1, end - i - 1)});
      i = end;
    } else if (c == '0' || c == '#') {
      p.tokens.push_back({c == '0' ? Token::Zero : Token::Hash, {}});
      if (after_point) {
        ++p.decimals;
        if (c == '0') p.min_decimals = p.decimals;
      } else {
        ++p.integer_places;
        if (c == '0') seen_zero_before = true;
        if (seen_zero_before) ++p.min_integer;  // "#0#" forces two places
      }
    } else if (c == '.' && !after_point) {
      after_point = true;
      p.tokens.push_back({Token::Point, {}});
    } else if (c == ',' && !after_point) {
      p.grouped = true;
    } else if (c == ',' || c == '.') {
      // A second point or a comma after the point carries no meaning.
    } else {
      p.tokens.push_back({Token::Literal, std::string(1, c)});
    }
  }
  return p;
}

// The magnitude of a value as decimal digits, rounded half away from zero
// at `decimals` places after the point.
struct Digits {
  std::string integer;   // no leading zeros; empty for 0
  std::string fraction;  // exactly `decimals` digits
};

Digits round_to_digits(double magnitude, int decimals) {
  constexpr int kSignificant = 15;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", kSignificant - 1, magnitude);
  std::string mantissa;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') mantissa += *p;
  int exponent = std::atoi(p + 1);  // value = 0.mantissa * 10^(exponent + 1)
  int point = exponent + 1;         // digits of the mantissa before the point
  if (magnitude == 0) {
    mantissa.clear();
    point = 0;
  }
  // Keep the digits up to `decimals` places after the point, then round.
  int keep = point + decimals;
  std::string kept;
  bool round_up = false;
  if (keep < 0) {
    kept.clear();
  } else if (keep < static_cast<int>(mantissa.size())) {
    kept = mantissa.substr(0, keep);
    round_up = mantissa[keep] >= '5';
  } else {
    kept = mantissa + std::string(keep - mantissa.size(), '0');
  }
  // Everything is now a whole number of 10^-decimals; put digits before the
  // point in front when the value is below 1.
  if (static_cast<int>(kept.size()) < decimals) kept.insert(0, decimals - kept.size(), '0');
  if (round_up) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i >= 0) ++kept[i];
    else kept.insert(kept.begin(), '1');
  }
  Digits d;
  d.integer = kept.substr(0, kept.size() - decimals);
  d.fraction = kept.substr(kept.size() - decimals);
  size_t nonzero = d.integer.find_first_not_of('0');
  d.integer = nonzero == std::string::npos ? "" : d.integer.substr(nonzero);
  return d;
}

bool all_zero(const Digits& d) {
  return d.integer.empty() && d.fraction.find_first_not_of('0') == std::string::npos;
}

// Writes the digits into the section's places. Integer digits are right-aligned
// on the places before the point; the first place takes any digits beyond them.
std::string render(const Pattern& p, Digits d) {
  const FormatSettings& fs = format_settings();
  std::string integer = d.integer;
  if (static_cast<int>(integer.size()) < p.min_integer)
    integer.insert(0, p.min_integer - integer.size(), '0');
  // Optional fraction digits: drop trailing zeros down to the last '0' place.
  std::string fraction = d.fraction;
  while (static_cast<int>(fraction.size()) > p.min_decimals && fraction.back() == '0') fraction.pop_back();

  const int n = static_cast<int>(integer.size());
  std::string out;
  int place = 0;     // index of the next integer place
  int next = 0;      // index of the next integer digit to write
  int frac_place = 0;
  bool after_point = false;
  auto put_integer_digit = [&](int i) {
    out += integer[i];
    int left = n - 1 - i;
    if (p.grouped && left > 0 && left % 3 == 0) out += fs.thousand_separator;
  };
  for (const Token& t : p.tokens) {
    if (t.kind == Token::Literal) {
      out += t.text;
    } else if (t.kind == Token::Point) {
      after_point = true;
      // Write any integer digits that found no place (a pattern with no
      // places before the point still shows the whole part).
      while (next < n) put_integer_digit(next++);
      if (!fraction.empty()) out += fs.decimal_separator;
    } else if (!after_point) {
      // Places are filled from the right; the first place also takes every
      // digit to the left of it.
      int digit = n - (p.integer_places - place);
      while (next < n && next <= digit) put_integer_digit(next++);
      ++place;
    } else {
      if (frac_place < static_cast<int>(fraction.size())) out += fraction[frac_place];
      ++frac_place;
    }
  }
  while (next < n) put_integer_digit(next++);
  return out;
}

std::string general_form(double value) {
  const FormatSettings& fs = format_settings();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string out = buf;
  for (char& c : out)
    if (c == '.') c = fs.decimal_separator;
  return out;
}

// ---- dates ----

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// 0 = Sunday.
int day_of_week(int year, int month, int day) {
  static const int offset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) --year;
  return (year + year / 4 - year / 100 + year / 400 + offset[month - 1] + day) % 7;
}

std::string two_digits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

void append_date(std::string& out, const std::string& format, int year, int month, int day, int depth);

// Writes one run of a letter ("dd", "mmmm", ...).
void append_run(std::string& out, char letter, size_t n, int year, int month, int day, int depth) {
  const FormatSettings& fs = format_settings();
  switch (letter) {
    case 'd':
      if (n == 1) out += std::to_string(day);
      else if (n == 2) out += two_digits(day);
      else if (n == 3) out += fs.short_day_names[day_of_week(year, month, day)];
      else if (n == 4) out += fs.long_day_names[day_of_week(year, month, day)];
      else if (n == 5) append_date(out, fs.short_date_format, year, month, day, depth + 1);
      else append_date(out, fs.long_date_format, year, month, day, depth + 1);
      break;
    case 'm':
      if (n == 1) out += std::to_string(month);
      else if (n == 2) out += two_digits(month);
      else if (n == 3) out += fs.short_month_names[month - 1];
      else out += fs.long_month_names[month - 1];
      break;
    case 'y': {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d", year);
      out += n <= 2 ? two_digits(year % 100) : std::string(buf);
      break;
    }
    case 'c':
      append_date(out, fs.short_date_format, year, month, day, depth + 1);
      break;
    default:  // h, n, s: the time of a date alone is midnight
      out += n >= 2 ? "00" : "0";
      break;
  }
}

void append_date(std::string& out, const std::string& format, int year, int month, int day, int depth) {
  // A format that names itself ("ddddd" inside the short date format) stops here.
  if (depth > 2) return;
  const FormatSettings& fs = format_settings();
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '"' || c == '\'') {
      size_t end = format.find(c, i + 1);
      if (end == std::string::npos) end = format.size();
      out += format.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (lower == 'd' || lower == 'm' || lower == 'y' || lower == 'h' || lower == 'n' ||
               lower == 's') {
      size_t n = 0;
      while (i + n < format.size() && std::tolower(static_cast<unsigned char>(format[i + n])) == lower) ++n;
      append_run(out, lower, n, year, month, day, depth);
      i += n;
    } else if (lower == 'c') {
      append_run(out, 'c', 1, year, month, day, depth);
      ++i;
    } else if (c == '/') {
      out += fs.date_separator;
      ++i;
    } else if (c == ':') {
      out += fs.time_separator;
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
}

}  // namespace

std::string format_float(const std::string& format, double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (format.empty()) return general_form(value);

  std::vector<std::string> sections = split_sections(format);
  const std::string& positive = sections[0];
  const std::string* section = &positive;
  bool own_sign = false;  // the negative section replaces the minus sign
  if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
    section = &sections[1];
    own_sign = true;
  } else if (value == 0 && sections.size() >= 3 && !sections[2].empty()) {
    section = &sections[2];
  }
  Pattern p = parse_pattern(*section);
  Digits d = round_to_digits(std::fabs(value), p.decimals);
  std::string out = render(p, d);
  if (value < 0 && !own_sign && !all_zero(d)) out.insert(out.begin(), '-');
  return out;
}

std::string format_date(const std::string& format, int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
    throw RangeError("Ongeldige datum: dag " + std::to_string(day) + ", maand " + std::to_string(month) +
                     ", jaar " + std::to_string(year));
  }
  std::string out;
  append_date(out, format, year, month, day, 0);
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
