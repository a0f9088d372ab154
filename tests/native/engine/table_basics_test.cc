// Creating the host's tables, adding records and walking them in key order.
#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/table.h"
#include "tests/native/engine/temp_dir.h"

namespace engine {
namespace {

using enginetest::TempDir;

Record loss_line(const Cursor& c, int64_t id, const std::string& text, double amount, const char* aangever) {
  Record r = Record::blank(c.schema_ptr());
  r.set(c.schema().require_field("ID"), id);
  r.set(c.schema().require_field("OMSCHRIJVING"), text);
  r.set(c.schema().require_field("BEDRAG"), amount);
  r.set(c.schema().require_field("AANGEVER"), aangever);
  return r;
}

TEST(TableBasics, HostTablesAreCreatedAndReopened) {
  TempDir dir;
  {
    auto db = Database::open_directory(dir.path());
    create_host_tables(*db);
    for (const auto& t : host_table_schemas()) EXPECT_TRUE(db->table_exists(t.name)) << t.name;
  }
  auto db = Database::open_directory(dir.path());
  auto t = db->open_table("verliezen");
  EXPECT_EQ(t->name(), "Verliezen.db");
  auto schema = t->schema();
  ASSERT_EQ(schema->fields.size(), 5u);
  EXPECT_EQ(schema->fields[2].name, "OMSCHRIJVING");
  EXPECT_EQ(schema->fields[2].size, 70);
  EXPECT_EQ(schema->key_fields, 1);
  ASSERT_EQ(schema->indexes.size(), 1u);
  EXPECT_EQ(schema->indexes[0].name, "Index_Verliezen");
  EXPECT_EQ(schema->indexes[0].fields, std::vector<std::string>{"ID"});
}

TEST(TableBasics, InsertNumbersRecordsAndWalksInKeyOrder) {
  TempDir dir;
  auto db = Database::open_directory(dir.path());
  create_host_tables(*db);
  {
    auto c = db->open_table("Verliezen")->open_cursor();
    for (int i = 0; i < 500; ++i) c->insert(loss_line(*c, i % 7, "regel " + std::to_string(i), i * 1.5, "1"));
    EXPECT_EQ(c->save_changes(), 0);
  }
  auto db2 = Database::open_directory(dir.path());
  auto c = db2->open_table("VERLIEZEN.DB")->open_cursor();
  EXPECT_EQ(c->count(), 500u);
  int n = 0;
  for (bool ok = c->first(); ok; ok = c->next()) {
    Record r = c->record();
    EXPECT_EQ(r.get(0).as_int(), n + 1);
    EXPECT_EQ(r.get(2).as_text(), "regel " + std::to_string(n));
    ++n;
  }
  EXPECT_EQ(n, 500);
}

}  // namespace
}  // namespace engine
