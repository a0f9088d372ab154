#pragma once
// The format settings that every conversion between numbers or dates and text
// reads. They belong to this library alone; the library's start sets them to
// fixed Dutch values (see src/support/regional_formats).
#include <array>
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
  // Names that the date formats "mmm", "mmmm", "ddd" and "dddd" write;
  // days run from Sunday.
  std::array<std::string, 12> short_month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> long_month_names = {"January", "February", "March",     "April",
                                                  "May",     "June",     "July",      "August",
                                                  "September", "October", "November", "December"};
  std::array<std::string, 7> short_day_names = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> long_day_names = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
};

// The one set of settings in force for this process.
FormatSettings& format_settings();

// Formats a number with a display format of the "#,##0.00" family: '#' and
// '0' digit places, ',' for thousands grouping, '.' for the decimal point.
// Separators come from format_settings(). "#,0" gives whole units grouped in
// thousands: 1234567 -> "1.234.567" under Dutch settings.
// Also: up to three sections "positive;negative;zero" (a negative section
// writes no minus sign of its own), literal text in single or double quotes,
// other characters copied where they stand. The value is rounded half away
// from zero on its first 15 significant digits, so 2.5 -> "3" with "0" and
// 1.005 -> "1.01" with "0.00". An empty format writes the value in general
// form ("1234,5"). Infinities and NaN come out as "INF", "-INF", "NAN".
std::string format_float(const std::string& format, double value);

// Formats a date given as year, month, day with a format such as "dd-mm-yy":
// d/dd day, ddd/dddd day name, ddddd/c the short and dddddd the long date
// format, m/mm month, mmm/mmmm month name, yy/yyyy year, '/' the date
// separator, ':' the time separator, h/n/s time places (the time is
// midnight), quoted text literal, other characters as they stand.
// Throws RangeError when year (1..9999), month or day is no valid date.
std::string format_date(const std::string& format, int year, int month, int day);

// Parses a number written with the separators in force; thousands separators
// are allowed. Throws ConvertError naming the text when it is no number.
double parse_float(const std::string& text);

}  // namespace base
