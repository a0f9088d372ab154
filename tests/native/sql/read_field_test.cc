// A field read straight from a record's bytes gives the value the record's
// own reading gives, for every kind of field, empty and odd bytes included,
// also into a value that held another kind before (one row serves a walk).
#include "platform/engine/sql/read_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/paradox/field_codec.h"

namespace engine::sql {
namespace {

std::shared_ptr<const TableSchema> all_kinds() {
  auto s = std::make_shared<TableSchema>();
  s->table_name = "Soorten.db";
  s->fields = {{"A", FieldType::Alpha, 5},    {"S", FieldType::Short, 2},   {"L", FieldType::Long, 4},
               {"M", FieldType::Money, 8},    {"N", FieldType::Number, 8},  {"B", FieldType::Logical, 1},
               {"D", FieldType::Date, 4},     {"T", FieldType::Time, 4},    {"TS", FieldType::Timestamp, 8},
               {"AI", FieldType::AutoInc, 4}, {"R", FieldType::Bytes, 3}};
  return s;
}

TEST(ReadField, GivesWhatTheRecordReadsForEveryKind) {
  const auto schema = all_kinds();
  const std::vector<FieldPlace> places = field_places(*schema);
  std::vector<Record> records;
  records.push_back(Record::blank(schema));  // every field empty
  Record full = Record::blank(schema);
  const std::vector<Value> values = {Value("abcde"), Value(-32767), Value(2147483647), Value(-1234.5678),
                                     Value(0.1),     Value(false),  Value(738000),     Value(86399999),
                                     Value(6.4e13),  Value(7),      Value(Value::Raw{1, 0, 2})};
  for (size_t i = 0; i < values.size(); ++i) full.set(static_cast<int>(i), values[i]);
  records.push_back(full);
  // Bytes no program of ours writes: a text whose first byte is zero, NaN
  // and an amount too large for exact money, a negative zero.
  std::vector<uint8_t> odd = full.bytes();
  odd[places[0].offset] = 0;
  paradox::encode_double(std::numeric_limits<double>::quiet_NaN(), odd.data() + places[3].offset);
  paradox::encode_double(1e300, odd.data() + places[4].offset);
  paradox::encode_double(-0.0, odd.data() + places[8].offset);
  records.emplace_back(schema, odd);
  std::vector<uint8_t> huge = full.bytes();
  paradox::encode_double(1e16, huge.data() + places[3].offset);
  paradox::encode_double(-0.0, huge.data() + places[4].offset);
  records.emplace_back(schema, huge);

  for (size_t f = 0; f < places.size(); ++f) {
    Datum got = Datum::text("what the row held before");
    for (size_t r = 0; r < records.size(); ++r) {
      SCOPED_TRACE("field " + schema->fields[f].name + ", record " + std::to_string(r));
      const Datum want = from_field(records[r].get(static_cast<int>(f)), schema->fields[f].type);
      read_field(records[r].bytes().data(), places[f], got);
      EXPECT_EQ(got.kind, want.kind);
      EXPECT_EQ(got.i, want.i);
      EXPECT_EQ(std::signbit(got.f), std::signbit(want.f));
      EXPECT_EQ(got.f, want.f);
      EXPECT_EQ(got.s, want.s);
      EXPECT_EQ(got.raw, want.raw);
    }
  }
}

}  // namespace
}  // namespace engine::sql
