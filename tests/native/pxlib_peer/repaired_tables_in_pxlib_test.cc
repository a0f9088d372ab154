// Tables that lossdb repair rebuilt read in pxlib as the originals did:
// tables pxlib wrote (its own primary index removed, a chain link broken)
// and a seeded host table with a damaged data block.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host/lossdb/commands.h"
#include "tests/native/pxlib_peer/peer_render.h"
#include "tests/native/pxlib_peer/pxlib_c.h"
#include "tests/native/pxlib_peer/pxlib_table.h"
#include "tests/native/pxlib_peer/temp_dir.h"

namespace pxpeer {
namespace {

namespace fs = std::filesystem;

PxCell cell_of(const PxField& f, int row) {
  PxCell c;
  c.null = row % 7 == 3 && f.type != pxfAutoInc;
  if (c.null) return c;
  switch (f.type) {
    case pxfAlpha:
      c.str = (std::string("regel ") + std::to_string(row) + (row % 2 ? " caf\xE9 \x80" : "")).substr(0, f.size);
      break;
    case pxfCurrency: case pxfNumber: c.dval = row * 12.25 - 999.5; break;
    case pxfLogical: c.lval = row % 2; break;
    case pxfAutoInc: c.lval = row + 1; break;
    case pxfBytes: c.str = std::string("\x01\x00\xFF\x80", 4); break;
    case pxfBCD: c.str = row % 2 ? "123.45" : "-0.50"; break;
    case pxfDate: c.lval = 730120 + row; break;
    default: c.lval = row * 3 - 100; break;
  }
  return c;
}

std::vector<std::string> rendered(const PxTable& t) {
  std::vector<std::string> rows;
  for (const auto& row : t.rows) rows.push_back(join(render_px_row(row, t.fields)));
  return rows;
}

void patch(const std::string& path, size_t at, const std::string& bytes) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Case {
  const char* name;
  int block_kib;
  int key_fields;
  int version;
  std::vector<PxField> fields;
};

class RepairedPxlibTables : public ::testing::TestWithParam<Case> {};

TEST_P(RepairedPxlibTables, ReadTheSameInPxlibAfterRepair) {
  const Case& c = GetParam();
  TempDir dir;
  std::vector<std::vector<PxCell>> rows;
  for (int i = 0; i < 500; ++i) {
    std::vector<PxCell> row;
    for (size_t f = 0; f < c.fields.size(); ++f) {
      PxCell cell = cell_of(c.fields[f], i);
      if (static_cast<int>(f) < c.key_fields) {
        cell.null = false;
        cell.lval = i * 2 + 1;  // ascending, unique
      }
      row.push_back(cell);
    }
    rows.push_back(row);
  }
  write_with_pxlib(dir.file("PEER.DB"), c.fields, rows, c.block_kib, c.key_fields,
                   c.key_fields ? dir.file("PEER.PX") : "", c.version);
  const PxTable reference = read_with_pxlib(dir.file("PEER.DB"));
  ASSERT_EQ(reference.rows.size(), rows.size());
  if (c.key_fields) {
    fs::remove(dir.file("PEER.PX"));
  } else {
    // The first data block's link to the next one broken.
    patch(dir.file("PEER.DB"), 0x800, std::string(2, '\0'));
  }
  std::ostringstream report;
  const std::vector<std::string> faults = lossdb::repair_tables(dir.path(), "PEER", report);
  EXPECT_TRUE(faults.empty()) << report.str() << (faults.empty() ? "" : faults[0]);
  const PxTable repaired = read_with_pxlib(dir.file("PEER.DB"));
  ASSERT_EQ(repaired.fields.size(), reference.fields.size());
  for (size_t i = 0; i < reference.fields.size(); ++i) {
    EXPECT_EQ(repaired.fields[i].name, reference.fields[i].name);
    EXPECT_EQ(repaired.fields[i].type, reference.fields[i].type);
    EXPECT_EQ(repaired.fields[i].size, reference.fields[i].size);
  }
  EXPECT_EQ(repaired.key_fields, reference.key_fields);
  EXPECT_EQ(rendered(repaired), rendered(reference)) << report.str();
  if (c.key_fields) {
    EXPECT_EQ(read_with_pxlib(dir.file("PEER.PX")).file_type, pxfFileTypPrimIndex);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepairedPxlibTables,
    ::testing::Values(
        Case{"keyed_level7_2k", 2, 1, 70, {{"ID", pxfLong, 4}, {"OMSCHRIJVING", pxfAlpha, 70}, {"BEDRAG", pxfCurrency, 8}}},
        Case{"keyed_level5_4k", 4, 1, 50, {{"ID", pxfLong, 4}, {"OMSCHRIJVING", pxfAlpha, 40}, {"AANGEVER", pxfAlpha, 1}}},
        Case{"unkeyed_every_type_4k", 4, 0, 70,
             {{"TEKST", pxfAlpha, 20}, {"KLEIN", pxfShort, 2}, {"GETAL", pxfLong, 4}, {"BEDRAG", pxfCurrency, 8},
              {"REEEL", pxfNumber, 8}, {"DATUM", pxfDate, 4}, {"JANEE", pxfLogical, 1}, {"VOLGNR", pxfAutoInc, 4},
              {"RUW", pxfBytes, 4}, {"BCD", pxfBCD, 17, 2}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A host table whose first data block lost its record count, repaired,
// reads in pxlib as the undamaged table did; its rebuilt indexes open.
TEST(RepairedHostTables, ReadTheSameInPxlibAfterRepair) {
  TempDir dir;
  lossdb::SeedOptions options;
  options.people = 30;
  options.lines = 600;
  lossdb::seed_tables(dir.path(), options);
  const PxTable reference = read_with_pxlib(dir.file("Verliezen.db"));
  std::ifstream in(dir.file("Verliezen.db"), std::ios::binary);
  const std::string db((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t first = static_cast<uint8_t>(db[0x0E]) | (static_cast<uint8_t>(db[0x0F]) << 8);
  patch(dir.file("Verliezen.db"), 0x800 + (first - 1) * 4096 + 4, "\x55");
  std::ostringstream report;
  const std::vector<std::string> faults = lossdb::repair_tables(dir.path(), "", report);
  EXPECT_TRUE(faults.empty()) << report.str();
  EXPECT_NE(report.str().find("impossible record count"), std::string::npos) << report.str();
  EXPECT_EQ(rendered(read_with_pxlib(dir.file("Verliezen.db"))), rendered(reference));
  EXPECT_EQ(read_with_pxlib(dir.file("Verliezen.XG0")).rows.size(), reference.rows.size());
  EXPECT_EQ(read_with_pxlib(dir.file("Verliezen.PX")).file_type, pxfFileTypPrimIndex);
}

}  // namespace
}  // namespace pxpeer
