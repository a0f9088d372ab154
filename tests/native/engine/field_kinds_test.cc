// Every field kind reads back what was written, and fields the library does
// not interpret (BCD, bytes, memo and blob references, unknown types) keep
// their bytes exactly when another field of the record is changed.
#include <gtest/gtest.h>

#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/table.h"
#include "platform/base/errors.h"
#include "platform/paradox/field_codec.h"
#include "platform/paradox/record_file.h"
#include "tests/native/engine/temp_dir.h"

namespace engine {
namespace {

using enginetest::TempDir;

Value::Raw pattern(size_t n, uint8_t seed) {
  Value::Raw r(n);
  for (size_t i = 0; i < n; ++i) r[i] = static_cast<uint8_t>(seed + 37 * i);
  return r;
}

TEST(FieldKinds, ValuesOfEveryKindRoundTrip) {
  TempDir dir;
  auto db = Database::open_directory(dir.path());
  TableSchema s;
  s.fields = {{"NR", FieldType::AutoInc, 0},  {"NAAM", FieldType::Alpha, 10}, {"KORT", FieldType::Short, 0},
              {"LANG", FieldType::Long, 0},   {"GETAL", FieldType::Number, 0}, {"GELD", FieldType::Money, 0},
              {"JA", FieldType::Logical, 0},  {"DAG", FieldType::Date, 0},     {"TIJD", FieldType::Time, 0},
              {"MOMENT", FieldType::Timestamp, 0}};
  s.key_fields = 1;
  db->create_table("Soorten", s);
  const std::vector<Value> values = {Value(int64_t{1}), Value("Zo\xEB \x80"), Value(int64_t{-32767}),
                                     Value(int64_t{-2147483647}), Value(-0.125), Value(12345.6789),
                                     Value(false), Value(int64_t{728783}), Value(int64_t{86399999}),
                                     Value(63113904000000.0)};
  {
    auto c = db->open_table("Soorten")->open_cursor();
    Record r = Record::blank(c->schema_ptr());
    for (size_t i = 0; i < values.size(); ++i) r.set(static_cast<int>(i), values[i]);
    c->insert(r);
    c->insert(Record::blank(c->schema_ptr()));
  }
  auto c = Database::open_directory(dir.path())->open_table("soorten")->open_cursor();
  ASSERT_TRUE(c->first());
  Record r = c->record();
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(r.get(static_cast<int>(i)), values[i]) << s.fields[i].name;
  ASSERT_TRUE(c->next());
  Record blank = c->record();
  EXPECT_EQ(blank.get(0), Value(int64_t{2}));
  for (size_t i = 1; i < values.size(); ++i) EXPECT_TRUE(blank.get(static_cast<int>(i)).is_null()) << s.fields[i].name;
}

TEST(FieldKinds, UninterpretedFieldsSurviveAnUpdateByteForByte) {
  TempDir dir;
  // An unknown field type can only come from another program's file, so the
  // table is made one level down.
  paradox::FileHeader h;
  h.file_type = paradox::kKeyedData;
  h.block_code = 2;
  h.key_fields = 1;
  h.table_name = "Vreemd.db";
  auto add = [&](const char* name, uint8_t code, uint8_t size) {
    paradox::FieldDesc f;
    f.name = name;
    f.code = code;
    f.size = size;
    h.fields.push_back(f);
  };
  add("NR", paradox::kLong, 4);
  add("BCD", paradox::kBcd, 2);
  add("NOTITIE", paradox::kMemo, 15);
  add("FOTO", paradox::kBlob, 10);
  add("RUW", paradox::kBytes, 6);
  add("ONBEKEND", 0x1F, 5);
  add("NAAM", paradox::kAlpha, 10);
  paradox::RecordFile::create(dir.file("Vreemd.db"), dir.file("Vreemd.PX"), h, "Vreemd.db")->flush();

  auto db = Database::open_directory(dir.path());
  auto c = db->open_table("Vreemd")->open_cursor();
  const auto& schema = c->schema();
  EXPECT_EQ(schema.fields[5].type, static_cast<FieldType>(0x1F));
  Record r = Record::blank(c->schema_ptr());
  r.set(0, int64_t{1});
  const int widths[] = {17, 15, 10, 6, 5};
  for (int f = 1; f <= 5; ++f) r.set(f, Value(pattern(widths[f - 1], static_cast<uint8_t>(f))));
  r.set(6, "eerst");
  c->insert(r);
  Record changed = c->record();
  changed.set(6, "daarna");
  c->update(changed);
  EXPECT_EQ(c->save_changes(), 0);
  c.reset();
  db.reset();

  auto reread = Database::open_directory(dir.path())->open_table("Vreemd")->open_cursor();
  ASSERT_TRUE(reread->first());
  Record back = reread->record();
  EXPECT_EQ(back.get(6).as_text(), "daarna");
  for (int f = 1; f <= 5; ++f) EXPECT_EQ(back.get(f).as_raw(), pattern(widths[f - 1], static_cast<uint8_t>(f))) << f;
  EXPECT_THROW(back.set(1, Value(pattern(3, 0))), base::DbError) << "raw bytes must fill the field";
}

}  // namespace
}  // namespace engine
