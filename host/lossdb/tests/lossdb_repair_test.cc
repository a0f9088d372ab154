// lossdb repair as the support desk runs it: on tables damaged in each way
// the damaged-file tests know, on indexes removed or out of date, on a
// table another program holds, and on one table of several.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include <signal.h>
#include <unistd.h>

#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/lock_file.h"
#include "platform/engine/record.h"
#include "platform/engine/table.h"
#include "platform/paradox/journal.h"

#include "host/lossdb/tests/lossdb_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace lossdb_test;

void put(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void patch(const std::string& path, size_t at, const std::string& bytes) {
  std::string content = slurp(path);
  content.replace(at, bytes.size(), bytes);
  put(path, content);
}

Outcome lossdb(const std::vector<std::string>& args) { return run_program(LOSSDB_PATH, args); }

size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// The files of dir (not its folders) and their bytes.
std::map<std::string, std::string> files_in(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = slurp(e.path());
  return files;
}

std::vector<std::string> backups_in(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_directory() && e.path().filename().string().rfind("backup-", 0) == 0) found.push_back(e.path().string());
  return found;
}

uint16_t u16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

class Repair : public ::testing::Test {
 protected:
  void SetUp() override {
    good_ = scratch_.sub("good");
    ASSERT_EQ(lossdb({"seed", good_, "--people", "30", "--lines", "600", "--seed", "5"}).exit, 0);
    dump_ = lossdb({"dump", good_, "Verliezen"}).out;
    ASSERT_EQ(lines(dump_), 601u);
  }
  std::string copy(const std::string& name) {
    std::string dir = scratch_.sub(name);
    fs::copy(good_, dir);
    return dir;
  }
  Scratch scratch_;
  std::string good_;
  std::string dump_;
};

// Each damage the check finds: repair keeps every line (the bytes of a
// damaged record as they stand), rebuilds what is needed, says what it met,
// keeps the damaged files byte for byte in the backup, and check passes.
TEST_F(Repair, EveryDamageTheCheckFindsIsRepairedWithNoLineLost) {
  const std::string db = slurp(good_ + "/Verliezen.db");
  const size_t header = u16(db, 2);
  const size_t first_block = header + (u16(db, 0x0E) - 1) * 4096;
  const size_t last_block = header + (u16(db, 0x10) - 1) * 4096;
  const int16_t count_field = static_cast<int16_t>(u16(db, first_block + 4));
  const std::string older = scratch_.sub("older");
  ASSERT_EQ(lossdb({"seed", older, "--people", "30", "--lines", "500", "--seed", "5"}).exit, 0);
  auto bytes16 = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
  struct Damage {
    const char* what;
    std::function<void(const std::string&)> apply;
    const char* said;         // what repair's report must hold
    bool same_lines;          // the dump afterwards is the undamaged one
  } damages[] = {
      {"a record's ID changed behind its index",
       [&](const std::string& d) { patch(d + "/Verliezen.db", header + 6 + 4, std::string("\x80\x0F\x42\x3F", 4)); },
       "600 records kept, 0 dropped", false},
      {"the secondary index cut short", [](const std::string& d) { fs::resize_file(d + "/Verliezen.XG0", 2148); },
       "Verliezen.XG0", true},
      {"the secondary index's tree file gone", [](const std::string& d) { fs::remove(d + "/Verliezen.YG0"); },
       "Verliezen.YG0", true},
      {"the secondary index's entries gone", [](const std::string& d) { fs::remove(d + "/Verliezen.XG0"); },
       "index Index_Verliezen made anew", true},
      {"the secondary index out of date (from 500 lines)",
       [&](const std::string& d) {
         fs::copy_file(older + "/Verliezen.XG0", d + "/Verliezen.XG0", fs::copy_options::overwrite_existing);
         fs::copy_file(older + "/Verliezen.YG0", d + "/Verliezen.YG0", fs::copy_options::overwrite_existing);
       },
       "600 records kept", true},
      {"the primary index gone", [](const std::string& d) { fs::remove(d + "/Verliezen.PX"); }, "Verliezen.PX", true},
      {"a primary index entry's block changed",
       [&](const std::string& d) { patch(d + "/Verliezen.PX", header + 6 + 10 + 5, "\x07"); }, "600 records kept",
       true},
      {"the first data block's next link zeroed",
       [&](const std::string& d) { patch(d + "/Verliezen.db", first_block, std::string(2, '\0')); },
       "600 records kept", true},
      {"the last data block linked back to the first",
       [&](const std::string& d) { patch(d + "/Verliezen.db", last_block, bytes16(1)); }, "600 records kept", true},
      {"the first data block's record count impossible",
       [&](const std::string& d) { patch(d + "/Verliezen.db", first_block + 4, bytes16(count_field ^ 0x04)); },
       "impossible record count", true},
      {"the first data block counting 8 records fewer",
       [&](const std::string& d) { patch(d + "/Verliezen.db", first_block + 4, bytes16(count_field - 8 * 87)); },
       "records past its record count", true},
      {"a record out of key order",
       [&](const std::string& d) { patch(d + "/Verliezen.db", first_block + 6 + 2 * 87, std::string(4, '\xFF')); },
       "records out of key order", false},
      {"a line's autoincrement number wiped",
       [&](const std::string& d) { patch(d + "/Verliezen.db", first_block + 6, std::string(4, '\0')); },
       "1 kept with a new number", false},
      {"the data file's header damaged",
       [](const std::string& d) { patch(d + "/Verliezen.db", 0, std::string(8, '\xFF')); }, "header damaged", true},
      {"the data file's block size changed to another one",
       [](const std::string& d) { patch(d + "/Verliezen.db", 5, "\x02"); }, "header damaged", true},
  };
  int n = 0;
  for (const Damage& d : damages) {
    const std::string dir = copy("damaged" + std::to_string(n++));
    d.apply(dir);
    ASSERT_EQ(lossdb({"check", dir}).exit, 1) << d.what << ": not damaged";
    const std::map<std::string, std::string> before = files_in(dir);
    Outcome r = lossdb({"repair", dir});
    EXPECT_EQ(r.exit, 0) << d.what << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(d.said), std::string::npos) << d.what << ":\n" << r.out;
    EXPECT_NE(r.out.find("repair done;"), std::string::npos) << d.what;
    Outcome check = lossdb({"check", dir});
    EXPECT_EQ(check.exit, 0) << d.what << ": " << check.err;
    std::string dump = lossdb({"dump", dir, "Verliezen"}).out;
    EXPECT_EQ(lines(dump), 601u) << d.what;
    if (d.same_lines) {
      EXPECT_TRUE(dump == dump_) << d.what << ": the lines differ after repair";
    }
    std::vector<std::string> backups = backups_in(dir);
    ASSERT_EQ(backups.size(), 1u) << d.what;
    for (const auto& [name, bytes] : before) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".lck") continue;
      EXPECT_TRUE(slurp(fs::path(backups[0]) / name) == bytes) << d.what << ": " << name << " not kept in the backup";
    }
    EXPECT_TRUE(fs::exists(fs::path(backups[0]) / "RESTORE.txt")) << d.what;
    EXPECT_EQ(lossdb({"sql", dir, "SELECT COUNT(*) FROM Verliezen WHERE ID = 7"}).out,
              lossdb({"sql", good_, "SELECT COUNT(*) FROM Verliezen WHERE ID = 7"}).out)
        << d.what << ": the rebuilt secondary index";
  }
}

// A data file cut in half or written over keeps the records that can still
// be read; the report counts what was dropped and names the blocks.
TEST_F(Repair, ACutOrOverwrittenDataFileKeepsWhatCanStillBeRead) {
  struct Damage {
    const char* what;
    std::function<void(const std::string&)> apply;
    size_t fewest, most;  // lines kept
  } damages[] = {
      {"half the file", [](const std::string& d) { fs::resize_file(d + "/Verliezen.db", 2048 + 7 * 4096 + 1000); },
       250, 599},
      {"one block written over with ones",
       [](const std::string& d) { patch(d + "/Verliezen.db", 2048 + 2 * 4096, std::string(4096, '\xFF')); }, 500,
       599},
      {"random bytes in place of the file",
       [](const std::string& d) {
         std::string noise(6 * 4096, '\0');
         uint32_t x = 12345;
         for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
         put(d + "/Verliezen.db", noise);
       },
       0, 0},
  };
  int n = 0;
  for (const Damage& d : damages) {
    const std::string dir = copy("cut" + std::to_string(n++));
    d.apply(dir);
    Outcome r = lossdb({"repair", dir, "Verliezen"});
    EXPECT_EQ(r.exit, 0) << d.what << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("block "), std::string::npos) << d.what << ": no block named\n" << r.out;
    EXPECT_EQ(lossdb({"check", dir}).exit, 0) << d.what;
    Outcome dump = lossdb({"dump", dir, "Verliezen"});
    EXPECT_EQ(dump.exit, 0) << d.what << ": " << dump.err;
    EXPECT_GE(lines(dump.out), d.fewest + 1) << d.what;
    EXPECT_LE(lines(dump.out), d.most + 1) << d.what;
    // Every line kept is one of the table's own.
    std::istringstream kept(dump.out);
    for (std::string line; std::getline(kept, line);)
      EXPECT_NE(dump_.find(line + "\n"), std::string::npos) << d.what << ": a line not in the table: " << line;
  }
}

// A table whose lock another program holds is not touched; once let go,
// the same repair goes through.
TEST_F(Repair, ATableAnotherProgramHoldsIsRefusedAndLeftAlone) {
  const std::string dir = copy("held");
  fs::remove(dir + "/Verliezen.PX");
  const std::map<std::string, std::string> before = files_in(dir);
  for (engine::LockFile::Lock which : {engine::LockFile::Lock::Writer, engine::LockFile::Lock::Reader}) {
    engine::LockFile holder(engine::lock_file_path(dir, "Verliezen.db"), "Verliezen.db");
    ASSERT_TRUE(holder.try_lock(which, which == engine::LockFile::Lock::Writer));
    Outcome r = lossdb({"repair", dir});
    EXPECT_EQ(r.exit, 1) << r.out;
    EXPECT_NE(r.err.find("Verliezen.db is in use by another program"), std::string::npos) << r.err;
    EXPECT_TRUE(backups_in(dir).empty());
    EXPECT_TRUE(files_in(dir) == before);
  }
  EXPECT_EQ(lossdb({"repair", dir}).exit, 0);
  EXPECT_EQ(lossdb({"check", dir}).exit, 0);
}

// repair DIR TABLE rebuilds that table only: the others keep their files
// (a damaged one stays damaged) and only its files go to the backup.
TEST_F(Repair, OneTableNamedLeavesTheOthersAsTheyAre) {
  const std::string dir = copy("one");
  fs::remove(dir + "/Verliezen.YG0");
  patch(dir + "/B_Totalen.db", 0, std::string(8, '\xFF'));
  const std::string totals = slurp(dir + "/B_Totalen.db");
  Outcome r = lossdb({"repair", dir, "verliezen"});
  EXPECT_EQ(r.exit, 0) << r.out << r.err;
  EXPECT_EQ(slurp(dir + "/B_Totalen.db"), totals);
  EXPECT_EQ(lossdb({"dump", dir, "Verliezen"}).out, dump_);
  std::vector<std::string> backups = backups_in(dir);
  ASSERT_EQ(backups.size(), 1u);
  for (const auto& [name, bytes] : files_in(backups[0]))
    EXPECT_TRUE(name.rfind("Verliezen.", 0) == 0 || name == "RESTORE.txt") << name;
  EXPECT_EQ(lossdb({"check", dir}).exit, 1) << "B_Totalen is still damaged";
  EXPECT_EQ(lossdb({"repair", dir, "Onbekend"}).exit, 1);
}

// Numbers handed out before stay used: a line added after the repair gets
// a number above the last one ever given, not a deleted line's number.
TEST_F(Repair, AutoincrementNumbersGivenOutStayUsed) {
  const std::string dir = copy("numbers");
  ASSERT_EQ(lossdb({"sql", dir, "DELETE FROM Verliezen WHERE NR > 590"}).exit, 0);
  ASSERT_EQ(lossdb({"repair", dir, "Verliezen"}).exit, 0);
  ASSERT_EQ(lossdb({"sql", dir, "INSERT INTO Verliezen (ID, OMSCHRIJVING, BEDRAG, AANGEVER) VALUES (3, 'nieuw', 1, '1')"})
                .exit,
            0);
  EXPECT_NE(lossdb({"sql", dir, "SELECT NR FROM Verliezen WHERE OMSCHRIJVING = 'nieuw'"}).out.find("601"),
            std::string::npos);
}

// A save cut off half-way leaves its journal: repair plays it back before
// it reads the records, so the table comes out as it was before that save
// (not with the half-written blocks), and the journal is in the backup.
TEST_F(Repair, ASaveCutOffHalfWayIsUndoneFirst) {
  const std::string dir = copy("cut-save");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static int steps = 6;
    paradox::set_save_step_hook([] {
      if (--steps == 0) ::raise(SIGKILL);
    });
    auto cursor = engine::Database::open_directory(dir)->open_table("Verliezen")->open_cursor();
    for (int i = 0; i < 200; ++i) {
      engine::Record r = engine::Record::blank(cursor->schema_ptr());
      r.set(1, int64_t{i % 9});
      r.set(2, "onaf " + std::to_string(i));
      r.set(3, i * 1.0);
      r.set(4, "1");
      cursor->insert(r);
    }
    cursor->save_changes();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not cut off";
  ASSERT_TRUE(paradox::journal_is_hot(dir + "/Verliezen.db.jnl"));
  const std::string journal = slurp(dir + "/Verliezen.db.jnl");
  Outcome r = lossdb({"repair", dir});
  EXPECT_EQ(r.exit, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("played back"), std::string::npos) << r.out;
  EXPECT_EQ(lossdb({"dump", dir, "Verliezen"}).out, dump_);
  std::vector<std::string> backups = backups_in(dir);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(slurp(fs::path(backups[0]) / "Verliezen.db.jnl") == journal);
}

// Every field type, keyed and unkeyed, with a case-sensitive secondary
// index: the repaired tables hold the same values in the same order.
TEST(RepairFixtures, EveryFieldTypeComesOutTheSame) {
  Scratch s;
  const std::string dir = s.sub("fixtures");
  fs::copy(LOSSDB_FIXTURE_DIR, dir);
  std::map<std::string, std::string> before;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".db") continue;
    before[e.path().stem().string()] = lossdb({"dump", dir, e.path().stem().string()}).out;
  }
  ASSERT_GE(before.size(), 12u);
  fs::remove(dir + "/keyed.YG0");
  Outcome r = lossdb({"repair", dir});
  EXPECT_EQ(r.exit, 0) << r.out << r.err;
  for (const auto& [table, dump] : before) EXPECT_EQ(lossdb({"dump", dir, table}).out, dump) << table;
  EXPECT_EQ(lossdb({"sql", dir, "SELECT ID FROM keyed ORDER BY NAAM"}).exit, 0);
  EXPECT_TRUE(fs::exists(dir + "/keyed.YG0"));
}

// A table whose structure cannot be known (not one of the host's, its
// header unreadable) is left as it was and named; the others are repaired,
// and the exit status says that not everything is well.
TEST(RepairFixtures, ATableOfUnknownStructureIsLeftAndTheOthersRepaired) {
  Scratch s;
  const std::string dir = s.sub("fixtures");
  fs::copy(LOSSDB_FIXTURE_DIR, dir);
  const std::string keyed = lossdb({"dump", dir, "keyed"}).out;
  fs::remove(dir + "/keyed.PX");
  patch(dir + "/alpha.db", 0, std::string(8, '\xFF'));
  const std::string alpha = slurp(dir + "/alpha.db");
  Outcome r = lossdb({"repair", dir});
  EXPECT_EQ(r.exit, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("alpha.db: not repaired"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("repair done;"), std::string::npos) << r.out;
  EXPECT_EQ(slurp(dir + "/alpha.db"), alpha);
  EXPECT_EQ(lossdb({"dump", dir, "keyed"}).out, keyed);
}

}  // namespace
