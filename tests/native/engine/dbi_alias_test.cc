// Aliases, the database description record and the network control directory.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/errors.h"
#include "platform/engine/alias.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/dbi.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/table.h"
#include "platform/paradox/record_file.h"
#include "tests/native/engine/temp_dir.h"

namespace engine {
namespace {

using enginetest::TempDir;

// The aliases below are names that no program writes into the registry: on
// Windows an alias this process has not defined is looked up there, and the
// host and its tests keep "ZENTRA09" in it.

TEST(Aliases, ResolveWithoutRegardToCaseUntilForgotten) {
  define_alias("VZTEST09", "/data/zentra");
  EXPECT_EQ(resolve_alias("vztest09"), "/data/zentra");
  define_alias("VzTest09", "/data/other");
  EXPECT_EQ(resolve_alias("VZTEST09"), "/data/other") << "defining again replaces";
  forget_alias("vztest09");
  EXPECT_EQ(resolve_alias("VZTEST09"), std::nullopt);
  EXPECT_EQ(resolve_alias(""), std::nullopt);
}

TEST(Aliases, DatabaseOpensThroughAnAlias) {
  TempDir dir;
  define_alias("TESTDB", dir.path());
  create_host_tables(*Database::open_alias("testdb"));
  EXPECT_TRUE(Database::open_alias("TESTDB")->table_exists("Belplichtige"));
  forget_alias("TESTDB");
  try {
    Database::open_alias("TESTDB");
    FAIL() << "an unknown alias opens nothing";
  } catch (const base::DbError& e) {
    EXPECT_NE(std::string(e.what()).find("TESTDB"), std::string::npos);
    EXPECT_EQ(e.code(), DBIERR_UNKNOWNDB);
  }
  EXPECT_THROW(Database::open_directory(dir.file("missing")), base::DbError);
}

TEST(DbiGetDatabaseDesc, FillsThePhysicalPathAtByte64) {
  const std::string path(300, 'p');  // longer than the field: cut at 260 characters
  struct Case {
    std::string directory;
    std::string expected;
  };
  const Case cases[] = {{"/data/zentra", "/data/zentra"}, {path, path.substr(0, 260)}};
  for (const auto& c : cases) {
    define_alias("VZTEST09", c.directory);
    unsigned char record[357];
    std::memset(record, 0xCC, sizeof(record));
    ASSERT_EQ(DbiGetDatabaseDesc("VZTEST09", reinterpret_cast<DBDesc*>(record)), DBIERR_NONE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 64)), c.expected);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record)), "VZTEST09");
  }
  forget_alias("VZTEST09");
  DBDesc desc{};
  EXPECT_EQ(DbiGetDatabaseDesc("VZTEST09", &desc), DBIERR_UNKNOWNDB);
  EXPECT_NE(DbiGetDatabaseDesc(nullptr, &desc), DBIERR_NONE);
  EXPECT_NE(DbiGetDatabaseDesc("VZTEST09", nullptr), DBIERR_NONE);
}

TEST(DbiSaveChanges, WritesBufferedChangesAndReportsTheResult) {
  TempDir dir;
  auto db = Database::open_directory(dir.path());
  create_host_tables(*db);
  auto table = db->open_table("B_Totalen");
  auto c = table->open_cursor("Index_Totalen");
  Record r = Record::blank(c->schema_ptr());
  r.set(1, int64_t{7});
  r.set(2, 12345.6789);
  c->insert(r);
  auto on_disk = [&] {
    return paradox::RecordFile::open(dir.file("B_Totalen.db"), dir.file("B_Totalen.PX"), "B_Totalen.db")->size();
  };
  EXPECT_EQ(on_disk(), 0u) << "changes stay buffered until saved";
  EXPECT_EQ(DbiSaveChanges(c.get()), DBIERR_NONE);
  EXPECT_EQ(on_disk(), 1u) << "a separate reader of the files sees the saved row";
  EXPECT_NE(DbiSaveChanges(nullptr), DBIERR_NONE);
}

TEST(NetFileDir, IsASettingOfTheEngine) {
  set_net_file_dir("/data/zentra");
  EXPECT_EQ(net_file_dir(), "/data/zentra");
  set_net_file_dir("");
  EXPECT_EQ(net_file_dir(), "");
}

}  // namespace
}  // namespace engine
