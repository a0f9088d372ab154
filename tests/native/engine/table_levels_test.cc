// Tables of earlier Paradox levels open, take changes and keep their level.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/table.h"
#include "platform/paradox/field_codec.h"
#include "platform/paradox/record_file.h"
#include "tests/native/engine/temp_dir.h"

namespace engine {
namespace {

using enginetest::TempDir;

uint8_t version_byte(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0x39);
  return static_cast<uint8_t>(in.get());
}

TEST(TableLevels, EarlierLevelsAreReadAndWrittenAtTheirOwnLevel) {
  for (uint8_t version : {uint8_t(3), uint8_t(4), uint8_t(9), uint8_t(11), uint8_t(12)}) {
    TempDir dir;
    paradox::FileHeader h;
    h.file_type = paradox::kKeyedData;
    h.block_code = 1;
    h.version = version;
    h.key_fields = 1;
    h.table_name = "Oud.db";
    auto add = [&](const char* name, uint8_t code, uint8_t size) {
      paradox::FieldDesc f;
      f.name = name;
      f.code = code;
      f.size = size;
      h.fields.push_back(f);
    };
    add("ID", paradox::kLong, 4);
    add("NAAM", paradox::kAlpha, 40);
    add("BEDRAG", paradox::kMoney, 8);
    paradox::RecordFile::create(dir.file("Oud.db"), dir.file("Oud.PX"), h, "Oud.db")->flush();
    {
      auto c = Database::open_directory(dir.path())->open_table("OUD")->open_cursor();
      for (int i = 200; i > 0; --i) {
        Record r = Record::blank(c->schema_ptr());
        r.set(0, int64_t{i});
        r.set(1, "naam " + std::to_string(i));
        r.set(2, i / 4.0);
        c->insert(r);
      }
    }
    EXPECT_EQ(version_byte(dir.file("Oud.db")), version);
    EXPECT_EQ(version_byte(dir.file("Oud.PX")), version);
    auto c = Database::open_directory(dir.path())->open_table("oud.db")->open_cursor();
    EXPECT_EQ(c->count(), 200u);
    ASSERT_TRUE(c->seek(int64_t{150}));
    EXPECT_EQ(c->record().get(1).as_text(), "naam 150");
    int64_t expected = 1;
    for (bool ok = c->first(); ok; ok = c->next()) EXPECT_EQ(c->record().get(0).as_int(), expected++);
    EXPECT_EQ(expected, 201) << "level " << int(version);
  }
}

}  // namespace
}  // namespace engine
