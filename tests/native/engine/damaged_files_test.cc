// Damaged, truncated, empty and random files give a DbError naming the table,
// never a crash, a hang or records that are not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/base/errors.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/table.h"
#include "tests/native/engine/temp_dir.h"

namespace engine {
namespace {

using enginetest::TempDir;
using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Verliezen with enough lines for several data blocks and a two-level index.
void fill(const std::string& dir) {
  auto db = Database::open_directory(dir);
  create_host_tables(*db);
  auto c = db->open_table("Verliezen")->open_cursor();
  for (int i = 0; i < 400; ++i) {
    Record r = Record::blank(c->schema_ptr());
    r.set(1, int64_t{i % 9});
    r.set(2, "regel " + std::to_string(i));
    r.set(3, i * 10.0);
    r.set(4, "1");
    c->insert(r);
  }
}

// Reads everything a caller can reach. Returns the error text, or "" when
// the table read without error.
std::string read_everything(const std::string& dir) {
  try {
    auto db = Database::open_directory(dir);
    auto t = db->open_table("Verliezen");
    for (const char* index : {"", "Index_Verliezen"}) {
      auto c = t->open_cursor(index);
      uint64_t n = 0;
      for (bool ok = c->first(); ok; ok = c->next()) {
        c->record();
        if (++n > 100000) return "walk does not end";
      }
      for (bool ok = c->last(); ok; ok = c->prior())
        if (--n > 100000) return "walk back does not end";
      if (*index) {
        for (int id = 0; id < 10; ++id) {
          c->set_range(int64_t{id});
          c->count();
        }
      }
    }
    return "";
  } catch (const base::DbError& e) {
    return e.what();
  }
}

class DamagedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fill(good_.path());
    for (const auto& entry : std::filesystem::directory_iterator(good_.path()))
      originals_[entry.path().filename().string()] = read_file(entry.path().string());
  }
  // A fresh copy of the good tables with one file replaced.
  std::string with(const std::string& name, const Bytes& content) {
    auto dir = std::make_unique<TempDir>();
    for (const auto& [n, bytes] : originals_) write_file(dir->file(n), n == name ? content : bytes);
    dirs_.push_back(std::move(dir));
    return dirs_.back()->path();
  }
  TempDir good_;
  std::map<std::string, Bytes> originals_;
  std::vector<std::unique_ptr<TempDir>> dirs_;
};

TEST_F(DamagedFiles, GoodTablesReadWithoutError) { EXPECT_EQ(read_everything(good_.path()), ""); }

TEST_F(DamagedFiles, EmptyRandomAndTruncatedFilesAreErrorsNamingTheTable) {
  std::mt19937 rng(5);
  Bytes random(9000);
  for (auto& b : random) b = static_cast<uint8_t>(rng());
  for (const char* name : {"Verliezen.db", "Verliezen.PX", "Verliezen.XG0", "Verliezen.YG0"}) {
    const Bytes& good = originals_.at(name);
    struct Case {
      const char* what;
      Bytes content;
    };
    const Case cases[] = {
        {"empty", {}},
        {"random", random},
        {"header only in part", Bytes(good.begin(), good.begin() + 100)},
        {"last block missing", Bytes(good.begin(), good.end() - 4096)},
        {"half the file", Bytes(good.begin(), good.begin() + good.size() / 2)},
    };
    for (const auto& c : cases) {
      if (c.content.size() >= good.size()) continue;
      std::string e = read_everything(with(name, c.content));
      EXPECT_NE(e, "") << name << ": " << c.what;
      EXPECT_NE(e.find("Verliezen"), std::string::npos) << name << ": " << c.what << ": " << e;
    }
  }
}

TEST_F(DamagedFiles, MissingIndexFilesAreErrors) {
  // Without its .XG0 the .YG0 left behind still says the table had an
  // index: the table must not open as if it never had one.
  const std::pair<const char*, const char*> cases[] = {
      {"Verliezen.PX", "Verliezen"}, {"Verliezen.YG0", "Verliezen"}, {"Verliezen.XG0", "Verliezen.YG0"}};
  for (const auto& [name, named] : cases) {
    std::string dir = with("", {});
    std::filesystem::remove(std::filesystem::path(dir) / name);
    std::string e = read_everything(dir);
    EXPECT_NE(e.find(named), std::string::npos) << name << ": " << e;
  }
}

TEST_F(DamagedFiles, OutOfDateIndexesAreDetected) {
  // The secondary index of an older state of the table: one line fewer.
  TempDir older;
  {
    auto db = Database::open_directory(older.path());
    create_host_tables(*db);
  }
  std::string dir = with("", {});
  // Read and written rather than copy_file: mingw's copy_file refuses to
  // overwrite an existing file even when told to.
  for (const char* name : {"Verliezen.XG0", "Verliezen.YG0"})
    write_file((std::filesystem::path(dir) / name).string(), read_file(older.file(name)));
  EXPECT_NE(read_everything(dir).find("out of date"), std::string::npos);
}

TEST_F(DamagedFiles, FlippedBytesNeverCrashOrHang) {
  std::mt19937 rng(77);
  int errors = 0;
  for (const char* name : {"Verliezen.db", "Verliezen.PX", "Verliezen.XG0", "Verliezen.YG0"}) {
    for (int trial = 0; trial < 60; ++trial) {
      Bytes bytes = originals_.at(name);
      // Damage the bookkeeping: the header and the first bytes of blocks.
      for (int k = 0; k < 4; ++k) {
        size_t at = (trial % 2) ? rng() % 0x90 : 0x800 + (rng() % ((bytes.size() - 0x800) / 4096)) * 4096 + rng() % 8;
        if (at < bytes.size()) bytes[at] = static_cast<uint8_t>(rng());
      }
      if (!read_everything(with(name, bytes)).empty()) ++errors;
    }
  }
  EXPECT_GT(errors, 0);
}

TEST_F(DamagedFiles, ChainLoopsAreFound) {
  // Point the last data block back at the first one.
  Bytes db = originals_.at("Verliezen.db");
  const uint16_t last = static_cast<uint16_t>(db[0x10] | (db[0x11] << 8));
  const size_t at = 0x800 + (last - 1) * 4096;
  db[at] = 1;
  db[at + 1] = 0;
  EXPECT_NE(read_everything(with("Verliezen.db", db)).find("chain"), std::string::npos);
}

TEST_F(DamagedFiles, RecordsOutOfKeyOrderAreFound) {
  // The third line of the first data block gets the highest possible NR.
  Bytes db = originals_.at("Verliezen.db");
  const size_t header_size = db[2] | (db[3] << 8);
  const size_t record = header_size + 6 + 2 * 87;
  std::fill(db.begin() + record, db.begin() + record + 4, 0xFF);
  EXPECT_NE(read_everything(with("Verliezen.db", db)).find("key order"), std::string::npos);
}

// A walk over one declarant's lines fetches each line through its index
// entry's block hint, without a walk over the whole table: a data block
// whose record count was damaged is still reported there, never read as
// fewer or other lines.
TEST_F(DamagedFiles, ARangeWalkReportsADamagedDataBlock) {
  struct Case {
    const char* what;
    int16_t last_offset;  // the block's "offset of its last record" as damaged
    const char* said;
  };
  const Case cases[] = {
      {"a count beyond the block", 0x7FF0, "impossible record count"},
      {"a count not on a record", 87 * 3 + 5, "impossible record count"},
      {"a count of one record", 0, "out of date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes db = originals_.at("Verliezen.db");
    const size_t header_size = db[2] | (db[3] << 8);
    // The second data block in the file.
    const size_t at = header_size + 4096 + 4;
    db[at] = static_cast<uint8_t>(c.last_offset & 0xFF);
    db[at + 1] = static_cast<uint8_t>((c.last_offset >> 8) & 0xFF);
    std::string error;
    try {
      auto t = Database::open_directory(with("Verliezen.db", db))->open_table("Verliezen");
      auto walk = t->open_cursor("Index_Verliezen");
      for (int id = 0; id < 9; ++id) {
        walk->set_range(int64_t{id});
        int lines = 0;
        for (bool ok = walk->on_record(); ok; ok = walk->next()) {
          EXPECT_EQ(walk->current_record().get(1).as_int(), id);
          ++lines;
        }
        // Without the damage each declarant has 44 or 45 of the 400 lines.
        EXPECT_GE(lines, 44) << id;
      }
    } catch (const base::DbError& e) {
      error = e.what();
    }
    EXPECT_NE(error.find("Verliezen"), std::string::npos) << error;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

// A walk over the whole table that meets fewer records than the header
// holds (a data block's record count or chain link damaged) fails instead of
// giving a part of the table, and the table then takes no change.
TEST_F(DamagedFiles, AShortFullWalkFailsAndTheTableTakesNoChange) {
  const Bytes& good = originals_.at("Verliezen.db");
  const size_t first = static_cast<size_t>(good[0x0E] | (good[0x0F] << 8));
  const size_t block = 0x800 + (first - 1) * 4096;
  const int16_t last = static_cast<int16_t>(good[block + 4] | (good[block + 5] << 8));
  const int16_t fewer = static_cast<int16_t>(last - 8 * 87);  // 8 records of 87 bytes fewer
  struct Case {
    const char* what;
    size_t at;
    Bytes bytes;
  };
  const Case cases[] = {
      {"the first data block's next link zeroed", block, {0, 0}},
      {"the first data block counting 8 records fewer", block + 4,
       {static_cast<uint8_t>(fewer), static_cast<uint8_t>(fewer >> 8)}},
  };
  for (const Case& c : cases) {
    Bytes db = good;
    std::copy(c.bytes.begin(), c.bytes.end(), db.begin() + static_cast<std::ptrdiff_t>(c.at));
    const std::string dir = with("Verliezen.db", db);
    auto table = Database::open_directory(dir)->open_table("Verliezen");
    auto cursor = table->open_cursor();
    uint64_t seen = 0;
    try {
      for (bool ok = cursor->first(); ok; ok = cursor->next()) ++seen;
      ADD_FAILURE() << c.what << ": the walk ended after " << seen << " records without an error";
    } catch (const base::DbError& e) {
      EXPECT_NE(std::string(e.what()).find("Verliezen"), std::string::npos) << c.what << ": " << e.what();
    }
    Record r = Record::blank(cursor->schema_ptr());
    r.set(1, int64_t{3});
    r.set(2, "nieuw");
    EXPECT_THROW(
        {
          cursor->insert(r);
          if (cursor->save_changes() != 0) throw base::DbError("not saved");
        },
        base::DbError)
        << c.what;
    cursor.reset();
    table.reset();
    EXPECT_EQ(read_file(dir + "/Verliezen.db"), db) << c.what << ": the damaged table was written";
  }
}

// A lock file that is a directory cannot be locked: said at once, not after
// waiting for another program that is not there.
TEST_F(DamagedFiles, ALockFileThatIsADirectoryIsSaidAtOnce) {
  const std::string dir = with("", {});
  std::filesystem::remove(std::filesystem::path(dir) / "Verliezen.db.lck");
  std::filesystem::create_directory(std::filesystem::path(dir) / "Verliezen.db.lck");
  try {
    Database::open_directory(dir)->open_table("Verliezen")->open_cursor();
    ADD_FAILURE() << "the table opened with a directory as its lock file";
  } catch (const base::DbError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("directory"), std::string::npos) << what;
    EXPECT_EQ(what.find("another program"), std::string::npos) << what;
  }
}

}  // namespace
}  // namespace engine
