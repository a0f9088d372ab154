// The data and every index stay in step through many random changes: each
// order, range and search is compared with a simple model of the rows.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/paradox_table.h"
#include "platform/paradox/field_codec.h"
#include "platform/engine/table.h"
#include "tests/native/engine/temp_dir.h"

namespace engine {
namespace {

using enginetest::TempDir;

struct Line {
  int64_t id;
  std::string text;
  double amount;
};

using Model = std::map<int64_t, Line>;  // by NR

void expect_primary_order(Cursor& c, const Model& model) {
  c.set_index("");
  ASSERT_EQ(c.count(), model.size());
  auto it = model.begin();
  for (bool ok = c.first(); ok; ok = c.next(), ++it) {
    ASSERT_NE(it, model.end());
    Record r = c.record();
    ASSERT_EQ(r.get(0).as_int(), it->first);
    ASSERT_EQ(r.get(1).as_int(), it->second.id);
    ASSERT_EQ(r.get(2).as_text(), it->second.text);
  }
  EXPECT_EQ(it, model.end());
}

void expect_index_order_and_ranges(Cursor& c, const Model& model) {
  c.set_index("Index_Verliezen");
  std::set<std::pair<int64_t, int64_t>> by_id;  // (ID, NR)
  for (const auto& [nr, line] : model) by_id.insert({line.id, nr});
  auto it = by_id.begin();
  for (bool ok = c.first(); ok; ok = c.next(), ++it) {
    ASSERT_NE(it, by_id.end());
    Record r = c.record();
    ASSERT_EQ(r.get(1).as_int(), it->first);
    ASSERT_EQ(r.get(0).as_int(), it->second);
  }
  EXPECT_EQ(it, by_id.end());
  for (int64_t id = -1; id <= 12; ++id) {
    std::vector<int64_t> want, got, backwards;
    for (const auto& [i, nr] : by_id)
      if (i == id) want.push_back(nr);
    c.set_range(id);
    ASSERT_EQ(c.count(), want.size()) << "ID " << id;
    for (bool ok = c.first(); ok; ok = c.next()) got.push_back(c.record().get(0).as_int());
    for (bool ok = c.last(); ok; ok = c.prior()) backwards.insert(backwards.begin(), c.record().get(0).as_int());
    EXPECT_EQ(got, want) << "ID " << id;
    EXPECT_EQ(backwards, want) << "ID " << id;
    c.clear_range();
    const bool found = c.seek(id);
    ASSERT_EQ(found, !want.empty()) << "ID " << id;
    if (found) EXPECT_EQ(c.record().get(0).as_int(), want.front());
  }
}

// Each entry of the table's first secondary index names the data block that
// holds its record, as readers that follow this hint expect.
void expect_hints_name_the_data_blocks(Database& db, const std::string& name) {
  auto table = std::dynamic_pointer_cast<ParadoxTable>(db.open_table(name));
  ASSERT_TRUE(table);
  paradox::RecordFile& index = table->order_file(0);
  paradox::RecordFile& data = table->order_file(-1);
  const size_t index_fields = table->schema()->indexes[0].fields.size();
  const int primary_at = index.key().prefix_width(index_fields);
  for (paradox::Slot s = index.first(); s.valid();) {
    paradox::Bytes entry = index.read(s);
    const uint16_t hint = static_cast<uint16_t>(paradox::decode_short(entry.data() + entry.size() - 2));
    paradox::Slot at = data.find(entry.data() + primary_at);
    ASSERT_TRUE(at.valid());
    ASSERT_EQ(at.block, hint);
    if (!index.next(s)) break;
  }
}

TEST(IndexModel, PrimaryAndSecondaryOrdersFollowRandomChanges) {
  TempDir dir;
  auto db = Database::open_directory(dir.path());
  create_host_tables(*db);
  Model model;
  std::mt19937 rng(99);
  auto check_all = [&](Database& d) {
    auto c = d.open_table("Verliezen")->open_cursor();
    expect_primary_order(*c, model);
    expect_index_order_and_ranges(*c, model);
    expect_hints_name_the_data_blocks(d, "Verliezen");
  };
  {
    auto c = db->open_table("Verliezen")->open_cursor("Index_Verliezen");
    for (int step = 0; step < 6000; ++step) {
      const int op = rng() % 10;
      if (op < 5 || model.empty()) {
        Record r = Record::blank(c->schema_ptr());
        const int64_t id = rng() % 12;
        const std::string text = "regel " + std::to_string(step);
        r.set(1, id);
        r.set(2, text);
        r.set(3, step * 0.25);
        r.set(4, "1");
        c->insert(r);
        model[c->record().get(0).as_int()] = Line{id, text, step * 0.25};
        continue;
      }
      // Pick an existing record through the index: a random ID's range.
      auto pick = model.begin();
      std::advance(pick, rng() % model.size());
      c->clear_range();
      c->set_range(pick->second.id);
      ASSERT_TRUE(c->first());
      while (c->record().get(0).as_int() != pick->first) ASSERT_TRUE(c->next());
      if (op < 8) {
        Record r = c->record();
        const int64_t id = (op == 7) ? static_cast<int64_t>(rng() % 12) : pick->second.id;
        r.set(1, id);
        r.set(2, "gewijzigd " + std::to_string(step));
        c->update(r);
        pick->second.id = id;
        pick->second.text = "gewijzigd " + std::to_string(step);
        ASSERT_EQ(c->record().get(0).as_int(), pick->first);
      } else {
        c->remove();
        model.erase(pick);
      }
      if (step % 1500 == 0) {
        c->clear_range();
        check_all(*db);
      }
    }
    EXPECT_EQ(c->save_changes(), 0);
  }
  check_all(*db);
  db.reset();
  auto reopened = Database::open_directory(dir.path());
  check_all(*reopened);
}

TEST(IndexModel, HintsFollowRecordsThatBlockSplitsMove) {
  TempDir dir;
  auto db = Database::open_directory(dir.path());
  TableSchema s;
  s.fields = {{"K", FieldType::Long, 0}, {"NAAM", FieldType::Alpha, 100}};
  s.key_fields = 1;
  s.indexes = {{"OpNaam", {"NAAM"}, true}};
  db->create_table("Gespreid", s);
  auto c = db->open_table("Gespreid")->open_cursor();
  std::mt19937 rng(3);
  std::set<int64_t> keys;
  while (keys.size() < 800) {
    const int64_t k = rng() % 100000;
    if (!keys.insert(k).second) continue;
    Record r = Record::blank(c->schema_ptr());
    r.set(0, k);
    r.set(1, "naam " + std::to_string(k % 50));
    c->insert(r);
  }
  // Changing keys moves records as well.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(c->seek(static_cast<int64_t>(*keys.begin())));
    Record r = c->record();
    keys.erase(keys.begin());
    int64_t k = 100000 + i * 7;
    r.set(0, k);
    keys.insert(k);
    c->update(r);
  }
  expect_hints_name_the_data_blocks(*db, "Gespreid");
}

TEST(IndexModel, OneDeclarantsLinesReadFewBlocksOfALargeTable) {
  TempDir dir;
  std::mt19937 rng(8);
  {
    auto db = Database::open_directory(dir.path());
    create_host_tables(*db);
    auto c = db->open_table("Verliezen")->open_cursor();
    for (int i = 0; i < 20000; ++i) {
      Record r = Record::blank(c->schema_ptr());
      r.set(1, static_cast<int64_t>(rng() % 2000));
      r.set(2, "regel");
      r.set(4, "1");
      c->insert(r);
    }
  }
  auto db = Database::open_directory(dir.path());
  auto table = std::dynamic_pointer_cast<ParadoxTable>(db->open_table("Verliezen"));
  ASSERT_GE(table->order_file(-1).data_blocks(), 400u);
  auto c = table->open_cursor("Index_Verliezen");
  auto reads = [&] { return table->order_file(-1).disk_reads() + table->order_file(0).disk_reads(); };
  const uint64_t before = reads();
  c->set_range(int64_t{1234});
  uint64_t lines = 0;
  for (bool ok = c->first(); ok; ok = c->next()) {
    EXPECT_EQ(c->record().get(1).as_int(), 1234);
    ++lines;
  }
  ASSERT_GT(lines, 0u);
  // The index path and its entry blocks, then one data block per line.
  EXPECT_LE(reads() - before, lines + 8) << lines << " lines";
}

TEST(IndexModel, SetIndexKeepsTheCurrentRecord) {
  TempDir dir;
  auto db = Database::open_directory(dir.path());
  create_host_tables(*db);
  auto c = db->open_table("Verliezen")->open_cursor();
  for (int i = 0; i < 50; ++i) {
    Record r = Record::blank(c->schema_ptr());
    r.set(1, int64_t{50 - i});
    c->insert(r);
  }
  ASSERT_TRUE(c->first());
  for (int i = 0; i < 10; ++i) c->next();
  const std::string mark = c->bookmark();
  EXPECT_EQ(c->record().get(0).as_int(), 11);
  c->set_index("index_verliezen");
  EXPECT_EQ(c->index_name(), "Index_Verliezen");
  EXPECT_EQ(c->record().get(0).as_int(), 11);
  ASSERT_TRUE(c->next());
  EXPECT_EQ(c->record().get(1).as_int(), 41) << "next follows the secondary order";
  ASSERT_TRUE(c->go_to(mark));
  EXPECT_EQ(c->record().get(0).as_int(), 11);
  EXPECT_FALSE(c->go_to("zz"));
  EXPECT_FALSE(c->seek(int64_t{99}));
  EXPECT_EQ(c->record().get(0).as_int(), 11) << "a failed search leaves the cursor where it was";
}

TEST(IndexModel, CaseInsensitiveAndCompoundSecondaryIndexes) {
  TempDir dir;
  auto db = Database::open_directory(dir.path());
  TableSchema s;
  s.fields = {{"NR", FieldType::AutoInc, 0}, {"NAAM", FieldType::Alpha, 20}, {"JAAR", FieldType::Short, 0}};
  s.key_fields = 1;
  s.indexes = {{"OpNaam", {"NAAM"}, false}, {"NaamJaar", {"NAAM", "JAAR"}, true}};
  db->create_table("Personen", s);
  auto c = db->open_table("personen")->open_cursor("OpNaam");
  const std::vector<std::pair<const char*, int>> rows = {
      {"bakker", 2001}, {"Bakker", 1999}, {"ANNA", 2005}, {"anna", 2003}, {"Zo\xEB", 2000}, {"zO\xCB", 1990}};
  for (const auto& [name, year] : rows) {
    Record r = Record::blank(c->schema_ptr());
    r.set(1, std::string(name));
    r.set(2, int64_t{year});
    c->insert(r);
  }
  auto names = [&](Cursor& cur) {
    std::vector<std::string> out;
    for (bool ok = cur.first(); ok; ok = cur.next()) out.push_back(cur.record().get(1).as_text());
    return out;
  };
  // Letter case is ignored; equal names keep primary key order (NR).
  EXPECT_EQ(names(*c), (std::vector<std::string>{"ANNA", "anna", "bakker", "Bakker", "Zo\xEB", "zO\xCB"}));
  c->set_range("BAKKER");
  EXPECT_EQ(c->count(), 2u);
  c->clear_range();
  EXPECT_TRUE(c->seek("zo\xCB"));  // Windows-1252 letters fold too
  EXPECT_EQ(c->record().get(1).as_text(), "Zo\xEB");

  c->set_index("NaamJaar");
  EXPECT_EQ(names(*c), (std::vector<std::string>{"ANNA", "Bakker", "Zo\xEB", "anna", "bakker", "zO\xCB"}))
      << "a case-sensitive index sorts by bytes";
  EXPECT_FALSE(c->seek("BAKKER"));
  c->set_range("anna");
  ASSERT_EQ(c->count(), 1u);
  EXPECT_EQ(c->record().get(2).as_int(), 2003);
}

}  // namespace
}  // namespace engine
