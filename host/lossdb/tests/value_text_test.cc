#include "host/lossdb/value_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace lossdb {
namespace {

using engine::FieldType;
using engine::Value;

TEST(MoneyText, KeepsTwoToFourDecimalsWithAPoint) {
  struct Case {
    int64_t units;
    const char* text;
  } cases[] = {
      {0, "0.00"},
      {50000000, "5000.00"},
      {-12345000, "-1234.50"},
      {123456789, "12345.6789"},
      {1, "0.0001"},
      {-1, "-0.0001"},
      {100, "0.01"},
      {std::numeric_limits<int64_t>::min(), "-922337203685477.5808"},
  };
  for (const Case& c : cases) EXPECT_EQ(money_text(c.units), c.text) << c.units;
}

TEST(DateText, CountsDaysFromTheFirstOfJanuaryOfYearOne) {
  struct Case {
    int64_t day;
    const char* text;
  } cases[] =
      {
          {1, "0001-01-01"},      {31, "0001-01-31"},     {32, "0001-02-01"},
          {365, "0001-12-31"},    {366, "0002-01-01"},    {719163, "1970-01-01"},
          {730120, "2000-01-01"}, {730179, "2000-02-29"},  // a leap day of a century divisible by 400
          {732676, "2006-12-31"},
      };
  for (const Case& c : cases) EXPECT_EQ(date_text(c.day), c.text) << c.day;
}

TEST(FieldText, FormatsEachKindWithoutLocale) {
  struct Case {
    Value value;
    FieldType type;
    const char* text;
  } cases[] = {
      {Value(), FieldType::Money, ""},
      {Value(), FieldType::Alpha, ""},
      {Value(-1234.5), FieldType::Money, "-1234.50"},
      {Value(0.1 + 0.2), FieldType::Money, "0.30"},
      {Value(0.1), FieldType::Number, "0.1"},
      {Value(1e300), FieldType::Number, "1e+300"},
      {Value(int64_t{-32768}), FieldType::Short, "-32768"},
      {Value(int64_t{7}), FieldType::AutoInc, "7"},
      {Value("Verlies caf\xE9"), FieldType::Alpha, "Verlies caf\xE9"},
      {Value(true), FieldType::Logical, "True"},
      {Value(false), FieldType::Logical, "False"},
      {Value(int64_t{730120}), FieldType::Date, "2000-01-01"},
      {Value(int64_t{45296000}), FieldType::Time, "12:34:56"},
      {Value(int64_t{45296789}), FieldType::Time, "12:34:56.789"},
      // Milliseconds divided by a day give the day number of a date field.
      {Value(730120.0 * 86400000.0 + 3600000.0), FieldType::Timestamp, "2000-01-01 01:00:00"},
      {Value(Value::Raw{0x00, 0xAB, 0x10}), FieldType::Bytes, "00AB10"},
  };
  for (const Case& c : cases) EXPECT_EQ(field_text(c.value, c.type), c.text) << c.text;
}

TEST(CsvLine, QuotesOnlyWhereNeeded) {
  EXPECT_EQ(csv_line({}), "");
  EXPECT_EQ(csv_line({"a", "", "b c"}), "a,,b c");
  EXPECT_EQ(csv_line({"Verlies onderneming, deel 2"}), "\"Verlies onderneming, deel 2\"");
  EXPECT_EQ(csv_line({"Verlies \"De Zon\"", "x"}), "\"Verlies \"\"De Zon\"\"\",x");
  EXPECT_EQ(csv_line({"two\nlines", "cr\r"}), "\"two\nlines\",\"cr\r\"");
}

}  // namespace
}  // namespace lossdb
