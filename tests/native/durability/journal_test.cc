// The rollback journal on its own: a hot journal found when a table opens
// puts the table back as it was before the cut-off save, and a journal that
// was itself cut off is dropped without touching the table. Also the lock
// file's two locks, as two processes see them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host/lossdb/commands.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/dbi.h"
#include "platform/engine/directory_files.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/lock_file.h"
#include "platform/engine/table.h"
#include "platform/paradox/journal.h"
#include "tests/native/durability/loss_model.h"
#include "tests/native/engine/temp_dir.h"

namespace durabilitytest {
namespace {

namespace fs = std::filesystem;
using paradox::Bytes;

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

const char* const kFiles[] = {"Verliezen.db", "Verliezen.PX", "Verliezen.XG0", "Verliezen.YG0"};

class HotJournal : public ::testing::Test {
 protected:
  // Saves 0..2 make the "before" state, saves 3..19 the "after" state, which
  // has more blocks in every file; the journal holds the "before" files.
  void SetUp() override {
    engine::create_host_tables(*engine::Database::open_directory(dir_.path()));
    saves(0, 3);
    for (const char* f : kFiles) {
      paradox::JournalFile part;
      part.path = dir_.file(f);
      Bytes old = read_file(part.path);
      part.old_size = old.size();
      part.pieces.emplace_back(0, old);
      before_.push_back(part);
    }
    saves(3, 20);
    for (const char* f : kFiles) after_[f] = read_file(dir_.file(f));
    ASSERT_GT(after_["Verliezen.db"].size(), before_[0].old_size);
  }
  void saves(int from, int to) {
    auto cursor = engine::Database::open_directory(dir_.path())->open_table("Verliezen")->open_cursor();
    for (int i = from; i < to; ++i) {
      apply_save(*cursor, i);
      ASSERT_EQ(engine::DbiSaveChanges(cursor.get()), 0);
    }
  }
  Lines lines_now() {
    auto cursor = engine::Database::open_directory(dir_.path())->open_table("Verliezen")->open_cursor();
    return read_lines(*cursor);
  }
  std::string journal() const { return dir_.file("Verliezen.db.jnl"); }
  enginetest::TempDir dir_;
  std::vector<paradox::JournalFile> before_;
  std::map<std::string, Bytes> after_;
};

TEST_F(HotJournal, OpeningUndoesTheCutOffSave) {
  paradox::write_journal(journal(), before_, "test");
  EXPECT_EQ(lines_now(), lines_after(3));
  EXPECT_FALSE(paradox::journal_is_hot(journal()));
  for (size_t i = 0; i < before_.size(); ++i)
    EXPECT_EQ(read_file(before_[i].path), before_[i].pieces[0].second) << kFiles[i] << " back to its old bytes and length";
  std::ostringstream out;
  std::vector<std::string> faults = lossdb::check_tables(dir_.path(), out);
  EXPECT_TRUE(faults.empty()) << faults.front();
}

// The journal file is written over in place: a journal shorter than the one
// of an earlier save is read up to its own length, not to the file's end.
TEST_F(HotJournal, AShortJournalOverALongerColdOneStillUndoesTheSave) {
  paradox::JournalFile large;
  large.path = dir_.file("absent.bin");
  large.pieces.emplace_back(0, Bytes(200000, 0x5A));
  paradox::write_journal(journal(), {large}, "test");
  paradox::commit_journal(journal(), "test");
  EXPECT_FALSE(paradox::journal_is_hot(journal()));
  EXPECT_EQ(lines_now(), lines_after(20)) << "a cold journal changes nothing";
  paradox::write_journal(journal(), before_, "test");
  ASSERT_GE(fs::file_size(journal()), 200000u) << "written in place, the longer journal's bytes after it";
  EXPECT_EQ(lines_now(), lines_after(3));
  for (size_t i = 0; i < before_.size(); ++i) EXPECT_EQ(read_file(before_[i].path), before_[i].pieces[0].second);
}

TEST_F(HotJournal, AJournalCutOffItselfIsDroppedAndTheTableKept) {
  // A fresh journal file, so that its bytes are this journal and nothing after.
  fs::remove(journal());
  paradox::write_journal(journal(), before_, "test");
  const Bytes whole = read_file(journal());
  const size_t cuts[] = {0, 5, 8, 12, whole.size() / 2, whole.size() - 16, whole.size() - 1};
  for (size_t cut : cuts) {
    write_file(journal(), Bytes(whole.begin(), whole.begin() + cut));
    EXPECT_EQ(lines_now(), lines_after(20)) << "journal cut at " << cut;
    EXPECT_FALSE(paradox::journal_is_hot(journal())) << "journal cut at " << cut;
    for (const char* f : kFiles) EXPECT_EQ(read_file(dir_.file(f)), after_[f]) << f << ", journal cut at " << cut;
  }
  // One changed byte in the middle: the checksum no longer fits.
  Bytes flipped = whole;
  flipped[whole.size() / 2] ^= 0x40;
  write_file(journal(), flipped);
  EXPECT_EQ(lines_now(), lines_after(20));
}

TEST(LockFile, TwoOpensExcludeEachOtherAsTwoProcessesWould) {
  enginetest::TempDir dir;
  using L = engine::LockFile::Lock;
  struct Case {
    L held;
    bool held_exclusive;
    L wanted;
    bool wanted_exclusive;
    bool granted;
  };
  const Case cases[] = {
      {L::Reader, false, L::Reader, false, true},   // readers share
      {L::Reader, false, L::Reader, true, false},   // a save waits for readers
      {L::Reader, true, L::Reader, false, false},   // readers wait for a save
      {L::Writer, true, L::Writer, true, false},    // one writer at a time
      {L::Writer, true, L::Reader, false, true},    // a writer's unsaved changes block no reader
      {L::Reader, false, L::Writer, true, true},
  };
  for (const Case& c : cases) {
    engine::LockFile first(dir.file("t.db.lck"), "t.db"), second(dir.file("t.db.lck"), "t.db");
    ASSERT_TRUE(first.try_lock(c.held, c.held_exclusive));
    const bool got = second.try_lock(c.wanted, c.wanted_exclusive);
    EXPECT_EQ(got, c.granted)
        << "held " << (c.held == L::Writer ? "writer" : "reader") << (c.held_exclusive ? " exclusive" : " shared")
        << ", wanted " << (c.wanted == L::Writer ? "writer" : "reader") << (c.wanted_exclusive ? " exclusive" : " shared");
    // Windows does not stack a second exclusive lock of one handle on a range.
    if (got) second.unlock(c.wanted);
    first.unlock(c.held);
    EXPECT_TRUE(second.try_lock(c.wanted, c.wanted_exclusive)) << "after the unlock";
  }
}

TEST(LockFile, StateIsSharedAndTheLockFileLiesWhereTheNetDirectorySays) {
  enginetest::TempDir dir, net;
  engine::LockFile first(dir.file("t.db.lck"), "t.db"), second(dir.file("t.db.lck"), "t.db");
  first.write_state({41, true});
  EXPECT_EQ(second.read_state().counter, 41u);
  EXPECT_TRUE(second.read_state().saving);

  engine::set_net_file_dir("");
  const std::string beside = engine::join_path(dir.path(), "Verliezen.db.lck");
  EXPECT_EQ(engine::lock_file_path(dir.path(), "Verliezen.db"), beside);
  engine::set_net_file_dir(dir.path() + "/");
  EXPECT_EQ(engine::lock_file_path(dir.path(), "Verliezen.db"), beside) << "the table's own directory as net directory";
  engine::set_net_file_dir(net.path());
  const std::string elsewhere = engine::lock_file_path(dir.path(), "Verliezen.db");
  EXPECT_EQ(elsewhere.rfind(engine::join_path(net.path(), "Verliezen.db."), 0), 0u) << elsewhere;
  EXPECT_NE(elsewhere, engine::lock_file_path(net.path(), "Verliezen.db")) << "two directories, two lock files";
  engine::set_net_file_dir("");
}

}  // namespace
}  // namespace durabilitytest
