// What lossdb creates and fills must read the same in pxlib: the same field
// definitions and the same records, and every index file must be a file
// pxlib can open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/lossdb/commands.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/table.h"
#include "tests/native/pxlib_peer/peer_render.h"
#include "tests/native/pxlib_peer/pxlib_c.h"
#include "tests/native/pxlib_peer/pxlib_table.h"
#include "tests/native/pxlib_peer/temp_dir.h"

namespace pxpeer {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The files of one table: its .db and whatever index files share its name.
std::vector<fs::path> files_of(const std::string& dir, const std::string& table) {
  std::string stem = lower(fs::path(table).stem().string());
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (lower(entry.path().stem().string()) == stem) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

fs::path data_file(const std::string& dir, const std::string& table) {
  for (const fs::path& p : files_of(dir, table)) {
    if (lower(p.extension().string()) == ".db") return p;
  }
  ADD_FAILURE() << "no .db file for " << table << " in " << dir;
  return {};
}

std::vector<std::string> engine_rows(const std::string& dir, const std::string& table) {
  auto db = engine::Database::open_directory(dir);
  auto cursor = db->open_table(table)->open_cursor();
  std::vector<std::string> rows;
  for (bool more = cursor->first(); more; more = cursor->next())
    rows.push_back(join(render_engine_row(cursor->record())));
  return rows;
}

std::vector<std::string> px_rows(const PxTable& px) {
  std::vector<std::string> rows;
  for (const auto& row : px.rows) rows.push_back(join(render_px_row(row, px.fields)));
  return rows;
}

// Bytes a field of a fixed-size type takes; alpha fields give their size.
int natural_size(const engine::FieldDef& f) {
  switch (f.type) {
    case engine::FieldType::Short:
      return 2;
    case engine::FieldType::Logical:
      return 1;
    case engine::FieldType::Long:
    case engine::FieldType::AutoInc:
    case engine::FieldType::Date:
    case engine::FieldType::Time:
      return 4;
    case engine::FieldType::Money:
    case engine::FieldType::Number:
    case engine::FieldType::Timestamp:
      return 8;
    default:
      return f.size;
  }
}

void expect_same_fields(const PxTable& px, const engine::TableSchema& schema, const std::string& table) {
  ASSERT_EQ(px.fields.size(), schema.fields.size()) << table;
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    SCOPED_TRACE(table + "." + schema.fields[i].name);
    EXPECT_EQ(px.fields[i].name, schema.fields[i].name);
    EXPECT_EQ(px.fields[i].type, static_cast<int>(schema.fields[i].type));
    EXPECT_EQ(px.fields[i].size, natural_size(schema.fields[i]));
  }
  EXPECT_EQ(px.key_fields, schema.key_fields) << table;
}

TEST(OurTablesInPxlib, CreatedTablesHaveTheirFieldsAndNoRecords) {
  TempDir dir;
  lossdb::create_tables(dir.path());
  for (const engine::HostTable& t : engine::host_table_schemas()) {
    PxTable px = read_with_pxlib(data_file(dir.path(), t.name).string());
    expect_same_fields(px, t.schema, t.name);
    EXPECT_TRUE(px.rows.empty()) << t.name;
    EXPECT_EQ(px.file_type, t.schema.key_fields > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) << t.name;
    EXPECT_EQ(px.file_version, 70) << t.name << ": level 7 tables";
    EXPECT_EQ(px.code_page, 1252) << t.name;
  }
}

TEST(OurTablesInPxlib, SeededRecordsReadTheSame) {
  TempDir dir;
  // Enough lines to fill several blocks of every table and split the indexes.
  lossdb::SeedOptions options;
  options.people = 150;
  options.lines = 2500;
  options.seed = 11;
  lossdb::seed_tables(dir.path(), options);
  for (const engine::HostTable& t : engine::host_table_schemas()) {
    SCOPED_TRACE(t.name);
    PxTable px = read_with_pxlib(data_file(dir.path(), t.name).string());
    expect_same_fields(px, t.schema, t.name);
    std::vector<std::string> ours = engine_rows(dir.path(), t.name);
    std::vector<std::string> theirs = px_rows(px);
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_GT(ours.size(), 0u);
    // pxlib reads blocks in file order, which after block splits need not be
    // key order; the records themselves must be the same.
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(theirs[i], ours[i]) << "sorted row " << i;
  }
}

TEST(OurTablesInPxlib, EveryIndexFileOpensInPxlib) {
  TempDir dir;
  lossdb::SeedOptions options;
  options.people = 40;
  options.lines = 400;
  lossdb::seed_tables(dir.path(), options);
  for (const engine::HostTable& t : engine::host_table_schemas()) {
    PxTable table = read_with_pxlib(data_file(dir.path(), t.name).string());
    bool has_primary = false;
    for (const fs::path& p : files_of(dir.path(), t.name)) {
      std::string ext = lower(p.extension().string());
      if (ext == ".db") continue;
      SCOPED_TRACE(p.filename().string());
      PxTable index = read_with_pxlib(p.string());
      if (ext == ".px") {
        has_primary = true;
        EXPECT_EQ(index.file_type, pxfFileTypPrimIndex);
        // The primary index leads with the table's key fields (an index
        // file carries no field names).
        ASSERT_GE(index.fields.size(), static_cast<size_t>(t.schema.key_fields));
        for (int k = 0; k < t.schema.key_fields; ++k) {
          EXPECT_EQ(index.fields[k].type, table.fields[k].type);
          EXPECT_EQ(index.fields[k].size, table.fields[k].size);
        }
      } else if (ext[1] == 'x') {
        // A secondary index's data file holds one entry per record.
        EXPECT_EQ(index.rows.size(), table.rows.size());
      }
    }
    EXPECT_EQ(has_primary, t.schema.key_fields > 0) << t.name;
  }
}

}  // namespace
}  // namespace pxpeer
