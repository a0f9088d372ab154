#pragma once
// The format settings that every conversion between numbers or dates and text
// reads. They belong to this library alone; the library's start sets them to
// fixed Dutch values (see src/support/regional_formats).
#include <string>

namespace base {

struct FormatSettings {
  std::string short_date_format = "m/d/yyyy";
  std::string long_date_format = "mmmm d, yyyy";
  char decimal_separator = '.';
  char thousand_separator = ',';
  char date_separator = '/';
  char time_separator = ':';
  std::string currency_string = "$";
};

// The one set of settings in force for this process.
FormatSettings& format_settings();

// Formats a number with a display format of the "#,##0.00" family: '#' and
// '0' digit places, ',' for thousands grouping, '.' for the decimal point.
// Separators come from format_settings(). "#,0" gives whole units grouped in
// thousands: 1234567 -> "1.234.567" under Dutch settings.
std::string format_float(const std::string& format, double value);

// Formats a date given as year, month, day with a format such as "dd-mm-yy".
std::string format_date(const std::string& format, int year, int month, int day);

// Parses a number written with the separators in force; thousands separators
// are allowed. Throws ConvertError naming the text when it is no number.
double parse_float(const std::string& text);

}  // namespace base
