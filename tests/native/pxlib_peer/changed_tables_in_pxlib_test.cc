// Tables changed through our engine (records removed, rewritten, added) must
// still read the same in pxlib, both tables we made and tables pxlib made:
// the host's own files come from another writer than ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "host/lossdb/commands.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/record.h"
#include "platform/engine/table.h"
#include "tests/native/pxlib_peer/peer_render.h"
#include "tests/native/pxlib_peer/pxlib_c.h"
#include "tests/native/pxlib_peer/pxlib_table.h"
#include "tests/native/pxlib_peer/temp_dir.h"

namespace pxpeer {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> engine_rows(engine::Table& table) {
  auto cursor = table.open_cursor();
  std::vector<std::string> rows;
  for (bool more = cursor->first(); more; more = cursor->next())
    rows.push_back(join(render_engine_row(cursor->record())));
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> pxlib_rows(const std::string& path) {
  PxTable px = read_with_pxlib(path);
  std::vector<std::string> rows;
  for (const auto& row : px.rows) rows.push_back(join(render_px_row(row, px.fields)));
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Removes every third record, rewrites the money field of every fifth and
// adds new ones; saves after each kind of change.
void change(engine::Table& table, const std::string& money_field, int added,
            const std::function<void(engine::Record&, int)>& fill) {
  const int money = table.schema()->field_index(money_field);
  auto cursor = table.open_cursor();
  int n = 0;
  for (bool more = cursor->first(); more;) {
    if (n % 3 == 0) {
      cursor->remove();  // moves to the next record
      more = cursor->on_record();
    } else {
      if (n % 5 == 0) {
        engine::Record r = cursor->record();
        r.set(money, engine::Value(-0.5 * n));
        cursor->update(r);
      }
      more = cursor->next();
    }
    ++n;
  }
  ASSERT_EQ(cursor->save_changes(), 0);
  for (int i = 0; i < added; ++i) {
    engine::Record r = engine::Record::blank(table.schema());
    fill(r, i);
    cursor->insert(r);
  }
  ASSERT_EQ(cursor->save_changes(), 0);
}

TEST(ChangedTablesInPxlib, OurSeededLossLinesAfterChanges) {
  TempDir dir;
  lossdb::SeedOptions options;
  options.people = 50;
  options.lines = 1500;
  lossdb::seed_tables(dir.path(), options);
  {
    auto db = engine::Database::open_directory(dir.path());
    auto table = db->open_table("Verliezen");
    const auto& s = *table->schema();
    const int id = s.field_index("ID"), text = s.field_index("OMSCHRIJVING"), amount = s.field_index("BEDRAG"),
              who = s.field_index("AANGEVER");
    change(*table, "BEDRAG", 400, [&](engine::Record& r, int i) {
      r.set(id, engine::Value(1 + i % 50));
      r.set(text, engine::Value("Nieuw verlies " + std::to_string(i)));
      r.set(amount, engine::Value(100.25 * i));
      r.set(who, engine::Value(i % 2 ? "1" : "2"));
    });
    std::vector<std::string> ours = engine_rows(*table);
    EXPECT_EQ(ours.size(), 1500u - 500u + 400u);
    EXPECT_EQ(pxlib_rows(dir.file(table->name())), ours);
  }
  std::ostringstream report;
  EXPECT_TRUE(lossdb::check_tables(dir.path(), report).empty()) << report.str();
}

class PxlibsTableAfterOurChanges : public ::testing::TestWithParam<int> {};

TEST_P(PxlibsTableAfterOurChanges, ReadsTheSame) {
  TempDir dir;
  std::vector<PxField> fields = {{"ID", pxfLong, 4}, {"NAAM", pxfAlpha, 20}, {"BEDRAG", pxfCurrency, 8}};
  std::vector<std::vector<PxCell>> rows;
  for (int i = 0; i < 1200; ++i) {
    PxCell id, name, amount;
    id.null = name.null = amount.null = false;
    id.lval = i * 10;
    name.str = "Naam " + std::to_string(i);
    amount.dval = i * 1.5;
    rows.push_back({id, name, amount});
  }
  write_with_pxlib(dir.file("PEER.DB"), fields, rows, 2, 1, dir.file("PEER.PX"), GetParam());
  {
    auto db = engine::Database::open_directory(dir.path());
    auto table = db->open_table("peer");
    // New keys fall between and after pxlib's, so blocks split in the middle.
    change(*table, "BEDRAG", 600, [](engine::Record& r, int i) {
      r.set(0, engine::Value(int64_t{i * 20 + 5}));
      r.set(1, engine::Value("Erbij " + std::to_string(i)));
      r.set(2, engine::Value(0.25 * i));
    });
    std::vector<std::string> ours = engine_rows(*table);
    EXPECT_EQ(ours.size(), 1200u - 400u + 600u);
    EXPECT_EQ(pxlib_rows(dir.file("PEER.DB")), ours);
  }
  EXPECT_NO_THROW(read_with_pxlib(dir.file("PEER.PX"))) << "the rewritten primary index still opens in pxlib";
  // A fresh open reads the changed files the same way.
  auto db = engine::Database::open_directory(dir.path());
  auto table = db->open_table("peer");
  EXPECT_EQ(pxlib_rows(dir.file("PEER.DB")), engine_rows(*table));
  auto cursor = table->open_cursor();
  EXPECT_TRUE(cursor->seek(engine::Value(int64_t{5 + 20 * 599})));
  EXPECT_FALSE(cursor->seek(engine::Value(int64_t{0}))) << "record 0 was removed";
  EXPECT_EQ(read_with_pxlib(dir.file("PEER.DB")).file_version, GetParam()) << "the table keeps its level";
}

// Level 7 and level 5 tables (pxlib's file versions 70 and 50).
INSTANTIATE_TEST_SUITE_P(Levels, PxlibsTableAfterOurChanges, ::testing::Values(70, 50));

// A table pxlib writes without a key, changed through lossdb's SQL: each
// statement changes the rows it selects, says how many, and pxlib reads the
// result. Rows 0..19; NR 7 twice, the same record twice.
TEST(ChangedTablesInPxlib, StatementsOnATableWithoutKey) {
  TempDir dir;
  std::vector<PxField> fields = {{"NAAM", pxfAlpha, 30}, {"NR", pxfLong, 4}, {"KORT", pxfShort, 2}};
  std::vector<std::vector<PxCell>> rows;
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) {
    for (int twice = 0; twice < (i == 7 ? 2 : 1); ++twice) {
      PxCell name, nr, kort;
      name.null = nr.null = kort.null = false;
      name.str = "Rij " + std::to_string(i);
      nr.lval = kort.lval = i;
      rows.push_back({name, nr, kort});
    }
  }
  write_with_pxlib(dir.file("T.DB"), fields, rows, 1);
  auto sql = [&](const std::string& statement) {
    std::ostringstream out;
    lossdb::run_sql(dir.path(), statement, {}, out);
    return out.str();
  };
  EXPECT_EQ(sql("DELETE FROM T WHERE NR = 3"), "1 row changed\n");
  EXPECT_EQ(sql("UPDATE T SET KORT = 999 WHERE NR <= 4"), "4 rows changed\n");
  EXPECT_EQ(sql("UPDATE T SET KORT = -KORT WHERE NR = 7"), "2 rows changed\n");
  EXPECT_EQ(sql("DELETE FROM T WHERE NR >= 18"), "2 rows changed\n");
  for (const auto& row : rows) {
    long nr = row[1].lval;
    if (nr == 3 || nr >= 18) continue;
    long kort = nr <= 4 ? 999 : nr == 7 ? -7 : nr;
    expected.push_back(row[0].str + "|" + std::to_string(nr) + "|" + std::to_string(kort));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(pxlib_rows(dir.file("T.DB")), expected);
  std::ostringstream report;
  EXPECT_TRUE(lossdb::check_tables(dir.path(), report).empty()) << report.str();
}

// Our engine stores no NaN, but another program may have: such a field holds
// no number, so it equals nothing and reads as empty in statements.
TEST(ChangedTablesInPxlib, ANotANumberAnotherProgramStoredEqualsNothing) {
  TempDir dir;
  std::vector<PxField> fields = {{"NR", pxfLong, 4}, {"X", pxfNumber, 8}};
  std::vector<std::vector<PxCell>> rows;
  for (int i = 0; i < 3; ++i) {
    PxCell nr, x;
    nr.null = x.null = false;
    nr.lval = i + 1;
    x.dval = i;
    rows.push_back({nr, x});
  }
  write_with_pxlib(dir.file("N.DB"), fields, rows, 1);
  // The first record's X becomes a quiet NaN as Paradox stores a double
  // (sign bit flipped): the header's size is at offset 2, the first data
  // block's records follow its 6 bytes of links and count, X after NR.
  {
    std::fstream file(dir.file("N.DB"), std::ios::in | std::ios::out | std::ios::binary);
    unsigned char size[2];
    file.seekg(2);
    file.read(reinterpret_cast<char*>(size), 2);
    const unsigned char nan_bytes[8] = {0xFF, 0xF8, 0, 0, 0, 0, 0, 0};
    file.seekp(size[0] + 256 * size[1] + 6 + 4);
    file.write(reinterpret_cast<const char*>(nan_bytes), 8);
  }
  auto sql = [&](const std::string& statement) {
    std::ostringstream out;
    lossdb::run_sql(dir.path(), statement, {}, out);
    return out.str();
  };
  ASSERT_EQ(sql("SELECT NR FROM N WHERE X = 1"), "NR\n2\n");
  EXPECT_EQ(sql("SELECT NR FROM N WHERE X <> 1"), "NR\n3\n");
  EXPECT_EQ(sql("SELECT NR FROM N WHERE X IN (1, 2) ORDER BY NR"), "NR\n2\n3\n");
  EXPECT_EQ(sql("SELECT NR FROM N WHERE X IS NULL"), "NR\n1\n");
  EXPECT_EQ(sql("SELECT NR FROM N ORDER BY X DESC"), "NR\n3\n2\n1\n");
}

}  // namespace
}  // namespace pxpeer
