#include "platform/base/format_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/errors.h"

namespace {

class FormatTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = base::format_settings(); }
  void TearDown() override { base::format_settings() = saved_; }
  static void UseDutchSeparators() {
    base::FormatSettings& fs = base::format_settings();
    fs.decimal_separator = ',';
    fs.thousand_separator = '.';
    fs.date_separator = '-';
    fs.short_date_format = "dd-mm-yy";
    fs.long_date_format = "dd-mm-yyyy";
  }
  base::FormatSettings saved_;
};

struct FloatCase {
  const char* format;
  double value;
  const char* text;
};

TEST_F(FormatTest, FloatWithDutchSeparators) {
  UseDutchSeparators();
  const FloatCase cases[] = {
      // The amount columns' display format.
      {"#,0", 1234567, "1.234.567"},
      {"#,0", -1234567, "-1.234.567"},
      {"#,0", 0, "0"},
      {"#,0", 999, "999"},
      {"#,0", 1000, "1.000"},
      {"#,0", 100000, "100.000"},
      // Rounding: half away from zero, carries into the grouping.
      {"#,0", 2.5, "3"},
      {"#,0", -2.5, "-3"},
      {"#,0", 999.5, "1.000"},
      {"#,0", 0.4, "0"},
      {"#,0", -0.4, "0"},  // no minus sign before a zero
      {"0.00", 1.005, "1,01"},
      {"0.00", 0.125, "0,13"},
      {"#,##0.00", 1234.5, "1.234,50"},
      {"#,##0.00", -0.001, "0,00"},
      // Optional and forced places.
      {"0.##", 5, "5"},
      {"0.##", 5.1, "5,1"},
      {"0.##", 5.126, "5,13"},
      {"#.##", 0.5, ",5"},
      {"000", 7, "007"},
      {"#", 0, ""},
      {"00-00", 1234, "12-34"},
      // Sections and literal text.
      {"#,0;(#,0)", -1500, "(1.500)"},
      {"#,0;(#,0)", 1500, "1.500"},
      {"#,0;-#,0;'nul'", 0, "nul"},
      {"'EUR '#,0", 1234, "EUR 1.234"},
      {"#,0\" st\"", 3, "3 st"},
      // Large values keep 15 significant digits.
      {"0", 1e15, "1000000000000000"},
      {"#,0", 12345678901234567.0, "12.345.678.901.234.600"},
      // No format: general form.
      {"", 1234.5, "1234,5"},
      {"", -0.1, "-0,1"},
  };
  for (const FloatCase& c : cases) {
    EXPECT_EQ(base::format_float(c.format, c.value), c.text) << c.format << " of " << c.value;
  }
}

TEST_F(FormatTest, FloatSeparatorsComeFromTheSettings) {
  base::format_settings() = base::FormatSettings{};  // '.' and ','
  EXPECT_EQ(base::format_float("#,0", 1234567), "1,234,567");
  EXPECT_EQ(base::format_float("#,##0.00", 1234.5), "1,234.50");
}

TEST_F(FormatTest, FloatOfNoNumber) {
  EXPECT_EQ(base::format_float("#,0", std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(base::format_float("#,0", std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(base::format_float("#,0", -std::numeric_limits<double>::infinity()), "-INF");
}

struct DateCase {
  const char* format;
  int year, month, day;
  const char* text;
};

TEST_F(FormatTest, DateWithDutchSettings) {
  UseDutchSeparators();
  const DateCase cases[] = {
      {"dd-mm-yy", 2009, 3, 5, "05-03-09"},
      {"dd-mm-yyyy", 2009, 3, 5, "05-03-2009"},
      {"d-m-yy", 2009, 3, 5, "5-3-09"},
      {"dd/mm/yyyy", 2009, 3, 5, "05-03-2009"},  // '/' writes the date separator
      {"DD-MM-YYYY", 2009, 12, 31, "31-12-2009"},
      {"dd-mm-yy", 2000, 1, 1, "01-01-00"},
      {"yyyy", 5, 1, 1, "0005"},
      {"ddddd", 2009, 3, 5, "05-03-09"},
      {"dddddd", 2009, 3, 5, "05-03-2009"},
      {"c", 2009, 3, 5, "05-03-09"},
      {"'Datum: 'dd-mm-yyyy", 2009, 3, 5, "Datum: 05-03-2009"},
      {"dd-mm-yyyy hh:nn", 2008, 2, 29, "29-02-2008 00:00"},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(base::format_date(c.format, c.year, c.month, c.day), c.text) << c.format;
  }
}

// A hyphen in a format is text, not the date separator.
TEST_F(FormatTest, DateHyphenIsLiteralUnderOtherSettings) {
  base::format_settings() = base::FormatSettings{};  // date separator '/'
  EXPECT_EQ(base::format_date("dd-mm-yy", 2009, 3, 5), "05-03-09");
  EXPECT_EQ(base::format_date("dd/mm/yy", 2009, 3, 5), "05/03/09");
}

TEST_F(FormatTest, DateNames) {
  base::format_settings() = base::FormatSettings{};
  const DateCase cases[] = {
      {"mmmm d, yyyy", 2009, 3, 5, "March 5, 2009"},
      {"ddd d mmm", 2009, 3, 5, "Thu 5 Mar"},
      {"dddd", 2000, 1, 1, "Saturday"},
      {"dddd", 2024, 2, 29, "Thursday"},
      {"dddd", 1900, 3, 1, "Thursday"},
      {"dddd", 1, 1, 1, "Monday"},
      {"dddd", 9999, 12, 31, "Friday"},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(base::format_date(c.format, c.year, c.month, c.day), c.text) << c.format;
  }
}

TEST_F(FormatTest, DateThatDoesNotExistIsRefused) {
  struct Bad { int year, month, day; };
  const Bad cases[] = {{2009, 2, 29}, {1900, 2, 29}, {2009, 13, 1}, {2009, 0, 1},
                       {2009, 4, 31}, {2009, 1, 0}, {0, 1, 1}, {10000, 1, 1}};
  for (const Bad& c : cases) {
    EXPECT_THROW(base::format_date("dd-mm-yyyy", c.year, c.month, c.day), base::RangeError)
        << c.year << "-" << c.month << "-" << c.day;
  }
  EXPECT_EQ(base::format_date("dd-mm-yyyy", 2000, 2, 29), "29-02-2000");
}

// A short date format that names itself must not loop for ever.
TEST_F(FormatTest, DateFormatThatNamesItselfEnds) {
  base::format_settings().short_date_format = "ddddd";
  EXPECT_EQ(base::format_date("ddddd", 2009, 3, 5), "");
}

}  // namespace
