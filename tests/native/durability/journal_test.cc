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
#include "platform/base/errors.h"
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

#ifdef _WIN32
#include <windows.h>
#endif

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

// A journal as a save would write it, but naming any file: one piece of
// bytes at offset 0 and an old length of 2.
Bytes journal_naming(const std::string& name, const std::string& piece) {
  auto put = [](Bytes& b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  Bytes b = {'V', 'Z', 'J', 'O', 'U', 'R', 'N', '2'};
  put(b, 0, 8);
  put(b, 1, 4);
  put(b, name.size(), 2);
  b.insert(b.end(), name.begin(), name.end());
  put(b, 2, 8);
  put(b, 1, 4);
  put(b, 0, 8);
  put(b, piece.size(), 4);
  b.insert(b.end(), piece.begin(), piece.end());
  const uint64_t length = b.size() + 16;
  for (int i = 0; i < 8; ++i) b[8 + i] = static_cast<uint8_t>(length >> (8 * i));
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t c : b) h = (h ^ c) * 0x100000001B3ull;
  put(b, h, 8);
  for (char c : std::string("VZJEND..")) b.push_back(static_cast<uint8_t>(c));
  return b;
}

// A planted journal reaches no file but the table's own: a name with a
// separator, "..", a drive or another table's stem makes the journal
// invalid; it is reported, left as it is, and nothing is written.
TEST_F(HotJournal, AJournalNamingAFileOutsideTheTableIsRefusedAndLeftAlone) {
  const fs::path outside = fs::path(dir_.path()).parent_path() / (fs::path(dir_.path()).filename().string() + "-victim.txt");
  const std::string victim_name = outside.filename().string();
  const std::string names[] = {
      "../" + victim_name, "..\\" + victim_name, outside.string(), "sub/Verliezen.db", "..", "Verliezen.db/..",
      "B_Totalen.db", "C:" + victim_name, std::string("Verliezen.db\0", 13),
  };
  for (const std::string& name : names) {
    write_file(outside.string(), Bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'});
    write_file(journal(), journal_naming(name, "EVIL"));
    std::ostringstream out;
    std::vector<std::string> faults = lossdb::check_tables(dir_.path(), out);
    ASSERT_FALSE(faults.empty()) << name << ": check passed";
    EXPECT_NE(faults.front().find("journal"), std::string::npos) << name << ": " << faults.front();
    EXPECT_EQ(read_file(outside.string()), (Bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'})) << name;
    EXPECT_TRUE(paradox::journal_is_hot(journal())) << name << ": the journal is left for the user";
    for (const char* f : kFiles) EXPECT_EQ(read_file(dir_.file(f)), after_[f]) << name << ": " << f;
  }
  fs::remove(outside);
  fs::remove(journal());
  EXPECT_EQ(lines_now(), lines_after(20));
}

// Makes link a symbolic link to target; "" when done, else why not.
std::string make_link(const std::string& target, const std::string& link) {
#ifdef _WIN32
  // Without the right to make links (or with a system that has none), the
  // unprivileged flag is refused or ignored.
  if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    return "CreateSymbolicLinkA failed with error " + std::to_string(GetLastError());
  // Wine 8 says it made the link and makes nothing.
  if (GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES) return "CreateSymbolicLinkA made no link";
  return "";
#else
  std::error_code ec;
  fs::create_symlink(target, link, ec);
  return ec ? ec.message() : "";
#endif
}

// A journal that is a link (to a file elsewhere, or to none yet) is never
// written through: the save fails and the link's target is untouched.
TEST_F(HotJournal, AJournalThatIsALinkIsNotFollowed) {
  const fs::path outside = fs::path(dir_.path()).parent_path() / (fs::path(dir_.path()).filename().string() + "-target.txt");
  for (bool target_exists : {true, false}) {
    fs::remove(outside);
    if (target_exists) write_file(outside.string(), Bytes{'k', 'e', 'e', 'p'});
    fs::remove(journal());
    std::string no_link = make_link(outside.string(), journal());
    if (!no_link.empty()) GTEST_SKIP() << "no symbolic links here: " << no_link;
    int result = 0;
    try {
      auto cursor = engine::Database::open_directory(dir_.path())->open_table("Verliezen")->open_cursor();
      apply_save(*cursor, 20);
      result = engine::DbiSaveChanges(cursor.get());
    } catch (const base::DbError& e) {
      result = -1;
      EXPECT_NE(std::string(e.what()).find("journal"), std::string::npos) << e.what();
    }
    EXPECT_NE(result, 0) << "the save went through the link";
    if (target_exists)
      EXPECT_EQ(read_file(outside.string()), (Bytes{'k', 'e', 'e', 'p'}));
    else
      EXPECT_FALSE(fs::exists(outside)) << "the link's target was made";
    for (const char* f : kFiles) EXPECT_EQ(read_file(dir_.file(f)), after_[f]) << f;
  }
  fs::remove(journal());
  fs::remove(outside);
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
