// Headers: what is written is read back at every level, and impossible
// headers are refused with an error instead of being trusted.
#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/paradox/field_codec.h"
#include "platform/paradox/file_header.h"

namespace paradox {
namespace {

FileHeader sample(uint8_t version) {
  FileHeader h;
  h.file_type = kKeyedData;
  h.block_code = 2;
  h.version = version;
  h.key_fields = 1;
  h.table_name = "Sample.db";
  h.sort_order_id = "ascii";
  auto add = [&](const char* name, uint8_t code, uint8_t size) {
    FieldDesc f;
    f.name = name;
    f.code = code;
    f.size = size;
    f.width = field_width(code, size);
    h.fields.push_back(f);
    h.record_size = static_cast<uint16_t>(h.record_size + f.width);
  };
  add("ID", kAutoInc, 4);
  add("NAAM", kAlpha, 30);
  add("BEDRAG", kMoney, 8);
  add("BCD", kBcd, 2);
  return h;
}

TEST(FileHeader, WrittenHeadersReadBackAtEveryLevel) {
  for (uint8_t version : {uint8_t(3), uint8_t(4), uint8_t(9), uint8_t(11), uint8_t(12)}) {
    FileHeader h = sample(version);
    h.num_records = 1234;
    h.auto_inc = 77;
    Bytes raw = build_header(h);
    EXPECT_EQ(raw.size() % 0x800, 0u);
    FileHeader back = parse_header(raw, "Sample.db");
    EXPECT_EQ(back.version, version);
    EXPECT_EQ(back.record_size, 4 + 30 + 8 + 17);
    EXPECT_EQ(back.num_records, 1234u);
    EXPECT_EQ(back.auto_inc, 77u);
    EXPECT_EQ(back.key_fields, 1);
    EXPECT_EQ(back.table_name, "Sample.db");
    ASSERT_EQ(back.fields.size(), 4u);
    EXPECT_EQ(back.fields[1].name, "NAAM");
    EXPECT_EQ(back.fields[3].width, 17);
    EXPECT_EQ(back.fields[2].offset, 34);
    if (version >= 5) {
      EXPECT_EQ(back.code_page, kCodePage1252);
      EXPECT_EQ(back.sort_order_id, "ascii");
    }
  }
}

TEST(FileHeader, Level7LayoutPutsFieldNamesAfterTheLongTableName) {
  Bytes raw = build_header(sample(kVersion7));
  // 0x78 + 2 bytes per field + table name pointer + 4 per field name pointer + 261.
  const size_t names = 0x78 + 2 * 4 + 4 + 4 * 4 + 261;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data() + names)), "ID");
  EXPECT_EQ(raw[0x39], kVersion7);
  EXPECT_EQ(get_u16(raw.data() + 0x6A), 1252);
}

TEST(FileHeader, ImpossibleHeadersAreRefused) {
  const Bytes good = build_header(sample(kVersion7));
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  const Case cases[] = {
      {"file type", 0x04, 9},          {"block size code", 0x05, 5},   {"version", 0x39, 0x20},
      {"record size", 0x00, 3},        {"field count", 0x21, 0},       {"field count high", 0x22, 0x7F},
      {"key fields", 0x23, 9},         {"field type size", 0x78 + 1, 3}, {"header size", 0x03, 0x7F},
      // An earlier level has a shorter table name: the field names would be
      // read from inside the long name, as empty names.
      {"level 7 turned into level 4 (empty field names)", 0x39, 0x08},
  };
  for (const auto& c : cases) {
    Bytes raw = good;
    raw[c.offset] = c.value;
    EXPECT_THROW(parse_header(raw, "x.db"), base::DbError) << c.what;
  }
  EXPECT_THROW(parse_header(Bytes(good.begin(), good.begin() + 0x40), "x.db"), base::DbError);
  Bytes unterminated = good;
  const size_t names = 0x78 + 2 * 4 + 4 + 4 * 4 + 261;
  std::fill(unterminated.begin() + names, unterminated.end(), 'A');
  EXPECT_THROW(parse_header(unterminated, "x.db"), base::DbError);
  try {
    Bytes raw = good;
    raw[0x04] = 9;
    parse_header(raw, "Verliezen.db");
  } catch (const base::DbError& e) {
    EXPECT_NE(std::string(e.what()).find("Verliezen.db"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace paradox
