// Every save path of the host's tables with a failing disk: each I/O call of
// the path is made to fail in turn (an I/O error, a full disk, a torn write;
// once, or from then on until the path and its tables are gone, as when the
// process ends), and afterwards the error must have reached the caller as a
// base::DbError naming the table, every table must open and pass lossdb's
// check, hold exactly its state from before or after the save, hold no lock,
// and the next save must go through.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/lossdb/commands.h"
#include "platform/base/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/engine/alias.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/dbi.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/lock_file.h"
#include "platform/engine/paradox_table.h"
#include "platform/engine/sql.h"
#include "platform/engine/table.h"
#include "platform/os/fault_file_system.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/declarant_view.h"
#include "src/store/screen.h"
#include "tests/native/engine/temp_dir.h"

namespace faultwalk {
namespace {

namespace fs = std::filesystem;
using os::CallKind;
using os::FaultError;
using os::FaultRule;

const std::vector<std::string> kTables = {"Belplichtige.db", "Verliezen.db", "B_Totalen.db", "P_Totalen.db"};

// Saves the changes of the table the way the engine's DbiSaveChanges does,
// but lets its error through with the whole message.
void save(engine::Table& table) { dynamic_cast<engine::ParadoxTable&>(table).save(); }

engine::Record loss(engine::Cursor& c, int id, const std::string& text, double amount) {
  engine::Record r = engine::Record::blank(c.schema_ptr());
  r.set(c.schema().require_field("ID"), engine::Value(id));
  r.set(c.schema().require_field("OMSCHRIJVING"), engine::Value(text));
  r.set(c.schema().require_field("BEDRAG"), engine::Value(amount));
  r.set(c.schema().require_field("AANGEVER"), engine::Value(std::string("1")));
  return r;
}

void append_line(const std::string& dir) {
  auto db = engine::Database::open_directory(dir);
  auto table = db->open_table("Verliezen.db");
  auto cursor = table->open_cursor("Index_Verliezen");
  cursor->insert(loss(*cursor, 7, "Nieuwe regel", 125.5));
  save(*table);
}

void change_line(const std::string& dir) {
  auto db = engine::Database::open_directory(dir);
  auto table = db->open_table("Verliezen.db");
  auto cursor = table->open_cursor();
  // The middle line of the file, so that its block and the index move.
  for (int i = 0; i < 20 && cursor->next();) ++i;
  if (!cursor->on_record()) cursor->first();
  engine::Record r = cursor->record();
  r.set(cursor->schema().require_field("OMSCHRIJVING"), engine::Value(std::string("Gewijzigd")));
  r.set(cursor->schema().require_field("ID"), engine::Value(9));
  cursor->update(r);
  save(*table);
}

void delete_line(const std::string& dir) {
  auto db = engine::Database::open_directory(dir);
  auto table = db->open_table("Verliezen.db");
  auto cursor = table->open_cursor();
  cursor->first();
  cursor->remove();
  save(*table);
}

// The statement that stores a declarant's total, as the window runs it.
void totals_statement(const std::string& dir) {
  auto db = engine::Database::open_directory(dir);
  auto st = engine::sql::prepare(db,
                                 "UPDATE B_Totalen.db SET VERLIEZEN = (SELECT SUM (Bedrag) FROM \"Verliezen.db\" "
                                 "WHERE AANGEVER = :IDNR AND ID = :IDD) WHERE ID = :IDD");
  st->bind("IDNR", engine::Value(std::string("1")));
  st->bind("IDD", engine::Value(7));
  st->execute();
}

// The store shows its failures on the screen; the walk takes them as the
// path's error.
class FailureScreen : public store::Screen {
 public:
  void ShowErrorDialog(const std::string& text) override { shown.push_back(text); }
  void ShowWarningDialog(const std::string& text) override { shown.push_back(text); }
  void ShowSystemMessageBox(const std::string& text) override { shown.push_back(text); }
  void SetProgressMax(int) override {}
  void SetProgressPosition(int) override {}
  void StepProgress() override {}
  void SetLossGridColumn(int) override {}
  void ShowDatasetState() override {}
  void throw_if_shown() const {
    if (!shown.empty()) throw base::DbError(shown.front());
  }
  std::vector<std::string> shown;
};

// One call of the window without the window: the view opens for
// belastingplichtige 7, a line is typed and left pending, and the view's
// closing stores it and the total; then the library is unloaded.
void closing_store(const std::string& dir) {
  FailureScreen screen;
  engine::define_alias(store::RuntimeAliasName, dir);
  entry::reset_call_state();
  store::SetScreen(&screen);
  store::CreateDataModule1(nullptr);
  struct Unload {
    ~Unload() {
      store::DestroyDataModule1();
      store::SetScreen(nullptr);
      entry::reset_call_state();
      engine::forget_alias(store::RuntimeAliasName);
    }
  } unload;
  entry::call_state().declarant = 1;
  entry::call_state().belastingplichtige_id = 7;
  store::OpenDeclarantView();
  screen.throw_if_shown();
  store::DataModule1->Tbl_Verliezen->append();
  store::DataModule1->Tbl_VerliezenOMSCHRIJVING->set_text("Getypte regel");
  store::DataModule1->Tbl_VerliezenBEDRAG->set_float(75);
  try {
    store::CloseDeclarantView();
  } catch (const base::Abort&) {
    // The statement's failure was shown; the closing was called off.
  }
  screen.throw_if_shown();
}

void create_tables(const std::string& dir) {
  auto db = engine::Database::open_directory(dir);
  engine::create_host_tables(*db);
}

struct SavePath {
  const char* name;
  std::function<void(const std::string&)> run;
  bool on_empty_folder;  // the path makes the tables itself
  // The names of the tables a failure may name.
  std::vector<std::string> tables;
  // The error is the engine's own, which names the step (the store shows
  // its Dutch message instead).
  bool engine_message = true;
};

const std::vector<SavePath>& paths() {
  static const std::vector<SavePath> all = {
      {"append a line", append_line, false, {"Verliezen"}},
      {"change a line", change_line, false, {"Verliezen"}},
      {"delete a line", delete_line, false, {"Verliezen"}},
      {"the totals statement", totals_statement, false, {"Verliezen", "B_Totalen"}},
      {"a table created", create_tables, true, {"Belplichtige", "Verliezen", "B_Totalen", "P_Totalen"}},
      {"the view's closing store", closing_store, false, {"Belplichtige", "Verliezen", "B_Totalen"}, false},
  };
  return all;
}

// Each table's rows as lossdb dumps them, or "absent".
using State = std::map<std::string, std::string>;

State state_of(const std::string& dir) {
  State s;
  for (const auto& t : kTables) {
    if (!fs::exists(fs::path(dir) / t)) {
      s[t] = "absent";
      continue;
    }
    std::ostringstream out;
    lossdb::dump_table(dir, t, out);
    s[t] = out.str();
  }
  return s;
}

// The state without the numbers NR, which a failed insert may use up (the
// next line then gets the number after it); nothing reads them.
State without_numbers(State s) {
  for (auto& [table, rows] : s) {
    if (rows.rfind("NR,", 0) != 0) continue;
    std::string out;
    std::istringstream in(rows);
    for (std::string line; std::getline(in, line);) out += line.substr(line.find(',') + 1) + "\n";
    rows = out;
  }
  return s;
}

void copy_folder(const std::string& from, const std::string& to) {
  for (const auto& e : fs::directory_iterator(from))
    if (e.path().extension() != ".lck") fs::copy_file(e.path(), fs::path(to) / e.path().filename());
}

void seed(const std::string& dir) {
  create_tables(dir);
  auto db = engine::Database::open_directory(dir);
  {
    auto people = db->open_table("Belplichtige.db");
    auto c = people->open_cursor();
    for (int id : {3, 7}) {
      engine::Record r = engine::Record::blank(c->schema_ptr());
      r.set(c->schema().require_field("ID"), engine::Value(id));
      r.set(c->schema().require_field("CORRESP_NAAM"), engine::Value("Persoon " + std::to_string(id)));
      c->insert(r);
    }
    save(*people);
  }
  {
    auto lines = db->open_table("Verliezen.db");
    auto c = lines->open_cursor();
    // Enough lines for several blocks, so that a save touches more than one.
    for (int i = 0; i < 120; ++i)
      c->insert(loss(*c, i % 3 == 0 ? 7 : 3, "Regel " + std::to_string(i) + std::string(50, '.'), 10.0 * i));
    save(*lines);
  }
  for (const char* name : {"B_Totalen.db", "P_Totalen.db"}) {
    auto totals = db->open_table(name);
    auto c = totals->open_cursor();
    for (int id : {3, 7}) {
      engine::Record r = engine::Record::blank(c->schema_ptr());
      r.set(c->schema().require_field("ID"), engine::Value(id));
      c->insert(r);
    }
    save(*totals);
  }
}

// The engine's messages say which step failed in these words.
bool names_a_step(const std::string& message) {
  for (const char* step : {"cannot ", "not readable", "table is in use", "read-only", "could not be undone"})
    if (message.find(step) != std::string::npos) return true;
  return false;
}

bool names_a_table(const std::string& message, const SavePath& path) {
  for (const auto& t : path.tables)
    if (message.find(t) != std::string::npos) return true;
  return false;
}

// Every lock of every table can be had: nothing of the path holds one.
void expect_no_lock_held(const std::string& dir) {
  for (const auto& t : kTables) {
    if (!fs::exists(fs::path(dir) / t)) continue;
    engine::LockFile lock(engine::lock_file_path(dir, t), t);
    for (auto which : {engine::LockFile::Lock::Writer, engine::LockFile::Lock::Reader, engine::LockFile::Lock::Queue}) {
      EXPECT_TRUE(lock.try_lock(which, true)) << t << " is still locked";
      lock.unlock(which);
    }
  }
}

struct Kind {
  CallKind kind;
  std::vector<FaultError> errors;
};

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {CallKind::Write, {FaultError::Io, FaultError::DiskFull, FaultError::ShortWrite}},
      {CallKind::Sync, {FaultError::Io, FaultError::DiskFull}},
      {CallKind::Read, {FaultError::Io}},
      {CallKind::Open, {FaultError::Io, FaultError::DiskFull}},
      {CallKind::Lock, {FaultError::Io}},
      {CallKind::Truncate, {FaultError::Io}},
      {CallKind::Remove, {FaultError::Io}},
  };
  return all;
}

// Under Wine a sample of N: the first, the middle and the last call of each
// kind; natively every call.
std::vector<uint64_t> walk_of(uint64_t count) {
  std::vector<uint64_t> n;
#ifdef _WIN32
  for (uint64_t i : {uint64_t{1}, (count + 1) / 2, count})
    if (i >= 1 && (n.empty() || n.back() != i)) n.push_back(i);
#else
  for (uint64_t i = 1; i <= count; ++i) n.push_back(i);
#endif
  return n;
}

class FaultWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wait_was_ = engine::lock_wait_ms();
    // A lock that keeps failing fails the path within a moment.
    engine::set_lock_wait_ms(20);
    fs::create_directories(template_ + "/seeded");
    fs::create_directories(template_ + "/empty");
    seed(template_ + "/seeded");
  }
  void TearDown() override { engine::set_lock_wait_ms(wait_was_); }

  std::string fresh_copy(const SavePath& path) {
    const std::string dir = work_.path() + "/case" + std::to_string(++cases_);
    fs::create_directories(dir);
    copy_folder(template_ + (path.on_empty_folder ? "/empty" : "/seeded"), dir);
    return dir;
  }

  os::FaultScope faults_;
  enginetest::TempDir work_;
  std::string template_ = work_.path() + "/template";
  int cases_ = 0;
  int wait_was_ = 0;
};

TEST_F(FaultWalkTest, EveryFailedCallOfASaveEndsInACleanErrorWithNothingLost) {
  os::FaultyFileSystem& disk = faults_.fs();
  std::ostringstream report;
  for (const SavePath& path : paths()) {
    SCOPED_TRACE(path.name);
    // The path once without a fault: its states and how many calls it makes.
    const std::string clean = fresh_copy(path);
    const State before = state_of(clean);
    disk.arm(std::nullopt);
    path.run(clean);
    uint64_t counts[os::kCallKinds];
    for (int k = 0; k < os::kCallKinds; ++k) counts[k] = disk.calls(static_cast<CallKind>(k));
    const State after = state_of(clean);
    ASSERT_NE(before, after);

    uint64_t injected = 0, failed_runs = 0;
    std::string sample_message;
    for (const Kind& kind : kinds()) {
      for (uint64_t n : walk_of(counts[static_cast<int>(kind.kind)]))
        for (FaultError error : kind.errors)
          for (bool from_then_on : {false, true}) {
            const std::string label = std::string(os::name_of(kind.kind)) + " #" + std::to_string(n) + " error " +
                                      std::to_string(static_cast<int>(error)) + (from_then_on ? " from then on" : " once");
            SCOPED_TRACE(label);
            const std::string dir = fresh_copy(path);
            disk.arm(FaultRule{kind.kind, n, error, from_then_on});
            std::string message;
            bool failed = false;
            int code = 0;
            try {
              path.run(dir);
            } catch (const base::DbError& e) {
              failed = true;
              message = e.what();
              code = e.code();
            } catch (const std::exception& e) {
              ADD_FAILURE() << "not a DbError: " << e.what();
              failed = true;
            }
            injected += disk.faults();
            // The process ended with the fault in place; the next one has a
            // sound disk.
            disk.heal();
            if (failed) {
              ++failed_runs;
              EXPECT_TRUE(names_a_table(message, path)) << message;
              EXPECT_TRUE(!path.engine_message || names_a_step(message)) << message;
              // A write that found the disk full says so, for the window's message.
              if (path.engine_message && kind.kind == CallKind::Write && error != FaultError::Io) {
                EXPECT_EQ(code, engine::DBIERR_DISKFULL) << message;
              }
              if (sample_message.empty()) sample_message = message;
            }
            State now;
            try {
              now = state_of(dir);
            } catch (const std::exception& e) {
              ADD_FAILURE() << "a table does not open after the fault (" << message << "): " << e.what();
              continue;
            }
            for (const auto& t : kTables)
              EXPECT_TRUE(now[t] == before.at(t) || now[t] == after.at(t))
                  << t << " holds neither the state before nor after the save (" << message << ")";
            if (!failed) {
              for (const auto& t : kTables)
                EXPECT_TRUE(now[t] == after.at(t)) << t << ": the save reported success but is not whole";
            }
            // (A folder the creation left empty is no database to check.)
            if (now != before || !path.on_empty_folder) {
              std::ostringstream out;
              const std::vector<std::string> check = lossdb::check_tables(dir, out);
              EXPECT_TRUE(check.empty()) << check.front() << " (" << message << ")";
            }
            expect_no_lock_held(dir);
            // The next save after the fault cleared goes through.
            if (now == before) {
              EXPECT_NO_THROW(path.run(dir)) << message;
              EXPECT_EQ(without_numbers(state_of(dir)), without_numbers(after));
            } else if (!path.on_empty_folder) {
              EXPECT_NO_THROW(path.run(dir)) << message;
            }
            if (HasFailure()) return;  // one broken case says enough
            fs::remove_all(dir);
          }
    }
    report << path.name << ": " << injected << " faults injected, " << failed_runs << " runs failed; e.g. \""
           << sample_message << "\"\n";
  }
  std::cout << report.str();
}

}  // namespace
}  // namespace faultwalk
