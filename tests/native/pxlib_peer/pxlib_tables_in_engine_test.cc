// Tables that pxlib writes must open in our engine with the same fields and
// the same records, in every block size and with or without a primary key.
#include <gtest/gtest.h>
#include "tests/native/pxlib_peer/pxlib_c.h"

#include <functional>

#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/table.h"
#include "tests/native/pxlib_peer/peer_render.h"
#include "tests/native/pxlib_peer/pxlib_table.h"
#include "tests/native/pxlib_peer/temp_dir.h"

namespace pxpeer {
namespace {

PxCell null_cell() { return PxCell{}; }
PxCell long_cell(long v) {
  PxCell c;
  c.null = false;
  c.lval = v;
  return c;
}
PxCell double_cell(double v) {
  PxCell c;
  c.null = false;
  c.dval = v;
  return c;
}
PxCell text_cell(std::string v) {
  PxCell c;
  c.null = v.empty();
  c.str = std::move(v);
  return c;
}

// Values that pin each encoding: signs, extremes, full-width text, bytes
// above 0x7F (Windows-1252), zero bytes inside binary data.
PxCell sample(const PxField& f, int row) {
  auto pick = [row](auto list) { return list[static_cast<size_t>(row) % list.size()]; };
  switch (f.type) {
    case pxfAlpha:
      return text_cell(pick(std::vector<std::string>{"Jansen", "ABCDEFGHIJKL", "caf\xE9 \x80 \x84x\x94", "a",
                                                     "van der Meer", "'t Hart"})
                           .substr(0, static_cast<size_t>(f.size)));
    case pxfShort:
      return long_cell(pick(std::vector<long>{1, -1, 32767, -32767, 0, 1234}));
    case pxfLong:
      return long_cell(pick(std::vector<long>{7, -7, 2147483647, -2147483647, 0, 100000}));
    case pxfCurrency:
      return double_cell(pick(std::vector<double>{5000.0, -0.01, 12345.6789, 0.0, -1234.5, 1e12}));
    case pxfNumber:
      return double_cell(pick(std::vector<double>{0.1, -1e300, 3.141592653589793, 0.0, 1e-300, -2.5}));
    case pxfDate:
      return long_cell(pick(std::vector<long>{730120, 1, 732676, 3652059, 719163}));
    case pxfTime:
      return long_cell(pick(std::vector<long>{0, 45296789, 86399999, 3600000}));
    case pxfTimestamp:
      return double_cell(pick(std::vector<double>{730120.0 * 86400000.0 + 3600000.0, 86400000.0,
                                                  732676.0 * 86400000.0 + 86399000.0}));
    case pxfLogical:
      return long_cell(row % 2);
    case pxfAutoInc:
      return long_cell(row + 1);
    case pxfBytes:
      return text_cell(std::string("\x01\x00\xFF\x80\x7F\x02\x03\x04", static_cast<size_t>(f.size)));
    case pxfBCD:
      return text_cell(pick(std::vector<std::string>{"123.45", "-0.50", "0.01", "-98765.43"}));
  }
  return null_cell();
}

struct Case {
  const char* name;
  int block_kib;
  int key_fields;
  int rows;
  std::vector<PxField> fields;
  // Keyed tables: the key values of row i, ascending and unique.
  std::function<std::vector<PxCell>(int)> key_of;
  int file_version = 70;
};

std::vector<PxField> every_type() {
  return {{"TEKST", pxfAlpha, 12},     {"KLEIN", pxfShort, 2},    {"GETAL", pxfLong, 4},
          {"BEDRAG", pxfCurrency, 8},  {"REEEL", pxfNumber, 8},   {"DATUM", pxfDate, 4},
          {"TIJD", pxfTime, 4},        {"MOMENT", pxfTimestamp, 8}, {"JANEE", pxfLogical, 1},
          {"VOLGNR", pxfAutoInc, 4},   {"RUW", pxfBytes, 6},      {"BCD", pxfBCD, 17, 2}};
}

std::vector<Case> cases() {
  return {
      {"every_type_unkeyed_1k", 1, 0, 60, every_type(), nullptr},
      {"every_type_unkeyed_4k", 4, 0, 400, every_type(), nullptr},
      {"keyed_on_long_2k", 2, 1, 900,
       {{"ID", pxfLong, 4}, {"OMSCHRIJVING", pxfAlpha, 70}, {"BEDRAG", pxfCurrency, 8}},
       [](int i) { return std::vector<PxCell>{long_cell(i * 3 - 1000)}; }},
      {"keyed_on_short_and_alpha_16k", 16, 2, 3000,
       {{"GROEP", pxfShort, 2}, {"CODE", pxfAlpha, 8}, {"BEDRAG", pxfCurrency, 8}, {"DATUM", pxfDate, 4}},
       [](int i) {
         char code[16];
         std::snprintf(code, sizeof code, "K%05d", i % 100);
         return std::vector<PxCell>{long_cell(i / 100 - 10), text_cell(code)};
       }},
      {"unkeyed_wide_32k", 32, 0, 2500,
       {{"OMSCHRIJVING", pxfAlpha, 70}, {"BEDRAG", pxfCurrency, 8}, {"ID", pxfLong, 4}, {"AANGEVER", pxfAlpha, 1}},
       nullptr},
      // Older hosts keep level 5 tables.
      {"level5_keyed_on_long_2k", 2, 1, 700,
       {{"ID", pxfLong, 4}, {"OMSCHRIJVING", pxfAlpha, 70}, {"BEDRAG", pxfCurrency, 8}, {"AANGEVER", pxfAlpha, 1}},
       [](int i) { return std::vector<PxCell>{long_cell(i + 1)}; }, 50},
      {"level5_every_type_unkeyed_4k", 4, 0, 200, every_type(), nullptr, 50},
  };
}

std::vector<std::vector<PxCell>> make_rows(const Case& c) {
  std::vector<std::vector<PxCell>> rows;
  for (int i = 0; i < c.rows; ++i) {
    std::vector<PxCell> row;
    std::vector<PxCell> key = c.key_of ? c.key_of(i) : std::vector<PxCell>{};
    for (size_t f = 0; f < c.fields.size(); ++f) {
      if (f < key.size()) {
        row.push_back(key[f]);
      } else if (i % 7 == 3 && c.fields[f].type != pxfAutoInc) {
        row.push_back(null_cell());  // empty fields in every type
      } else {
        row.push_back(sample(c.fields[f], i + static_cast<int>(f)));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

class PxlibTablesInEngine : public ::testing::TestWithParam<Case> {};

TEST_P(PxlibTablesInEngine, OpenWithTheSameFieldsAndRecords) {
  const Case& c = GetParam();
  TempDir dir;
  write_with_pxlib(dir.file("PEER.DB"), c.fields, make_rows(c), c.block_kib, c.key_fields, dir.file("PEER.PX"),
                   c.file_version);
  // What pxlib reads back of its own file is the reference.
  PxTable reference = read_with_pxlib(dir.file("PEER.DB"));
  ASSERT_EQ(reference.block_kib, c.block_kib);
  ASSERT_EQ(reference.file_version, c.file_version);
  ASSERT_EQ(reference.rows.size(), static_cast<size_t>(c.rows));

  auto db = engine::Database::open_directory(dir.path());
  auto table = db->open_table("peer");
  const engine::TableSchema& schema = *table->schema();
  ASSERT_EQ(schema.fields.size(), reference.fields.size());
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    SCOPED_TRACE(reference.fields[i].name);
    EXPECT_EQ(schema.fields[i].name, reference.fields[i].name);
    EXPECT_EQ(static_cast<int>(schema.fields[i].type), reference.fields[i].type);
  }
  EXPECT_EQ(schema.key_fields, c.key_fields);

  // Without a key the engine walks the physical order, which is pxlib's
  // insertion order; with a key, key order, which is the order written.
  auto cursor = table->open_cursor();
  EXPECT_EQ(cursor->count(), static_cast<uint64_t>(c.rows));
  size_t n = 0;
  for (bool more = cursor->first(); more; more = cursor->next(), ++n) {
    ASSERT_LT(n, reference.rows.size());
    ASSERT_EQ(join(render_engine_row(cursor->record())), join(render_px_row(reference.rows[n], reference.fields)))
        << "record " << n;
  }
  EXPECT_EQ(n, reference.rows.size());

  if (c.key_fields > 0) {
    auto searcher = table->open_cursor();
    for (size_t i = 0; i < reference.rows.size(); i += 97) {
      engine::Value key;
      const PxCell& k = reference.rows[i][0];
      key = c.fields[0].type == pxfAlpha ? engine::Value(k.str) : engine::Value(static_cast<int64_t>(k.lval));
      ASSERT_TRUE(searcher->seek(key)) << "key of record " << i;
      EXPECT_EQ(render_engine(searcher->record().get(0), schema.fields[0]), render_px(k, reference.fields[0]));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PxlibTablesInEngine, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pxpeer
