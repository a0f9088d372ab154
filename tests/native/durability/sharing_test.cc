// Two processes on one directory: each appends and changes its own loss
// lines many times, both save after every change, and neither loses the
// other's updates; both adding to one line lose no addition either. A writer
// that keeps its changes unsaved holds the table against other writers, who
// get an error in time instead of hanging, while readers go on reading the
// saved lines. Statements that read and change one row in several processes
// lose no change, lossdb check beside a writer finds no fault, and neither
// goes wrong when one more writer is killed again and again.
// VZ_SHARE_ROUNDS sets the rounds. (The same two rounds run
// under Wine in tests/win/durability.)
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>
#include <map>
#include <sstream>

#include "host/lossdb/commands.h"
#include "platform/base/errors.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/dbi.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/lock_file.h"
#include "platform/engine/sql.h"
#include "platform/engine/table.h"
#include "tests/native/durability/child_process.h"
#include "tests/native/durability/sharing_work.h"
#include "tests/native/engine/temp_dir.h"

namespace durabilitytest {
namespace {

TEST(Sharing, TwoWritersLoseNoUpdate) {
  const int rounds = env_int("VZ_SHARE_ROUNDS", 150);
  enginetest::TempDir dir;
  engine::create_host_tables(*engine::Database::open_directory(dir.path()));
  {
    Pipe gate;  // both start together, when the parent closes it
    auto started = [&](int64_t id) {
      gate.close_write();
      int64_t v;
      gate.receive(v);
      return declarant(dir.path(), id, rounds);
    };
    Child a([&] { return started(1); });
    Child b([&] { return started(2); });
    gate.close_write();
    ASSERT_EQ(a.wait(), 0);
    ASSERT_EQ(b.wait(), 0);
  }
  EXPECT_EQ(check_declarants(dir.path(), rounds), "");
}

TEST(Sharing, TwoWritersOfOneLineLoseNoChange) {
  const int rounds = env_int("VZ_SHARE_ROUNDS", 150);
  enginetest::TempDir dir;
  ASSERT_EQ(make_shared_line(dir.path()), 0);
  {
    Pipe gate;  // both start together, when the parent closes it
    auto started = [&] {
      gate.close_write();
      int64_t v;
      gate.receive(v);
      return incrementer(dir.path(), rounds);
    };
    Child a(started);
    Child b(started);
    gate.close_write();
    ASSERT_EQ(a.wait(), 0);
    ASSERT_EQ(b.wait(), 0);
  }
  EXPECT_EQ(first_amount(dir.path()), 2.0 * rounds);
}


// Three processes run the totals' kind of statement, a read-modify-write of
// one row, at the same time: as if one ran after the other, every increment
// counts.
TEST(Sharing, ConcurrentStatementsLoseNoIncrement) {
  const int rounds = env_int("VZ_SHARE_ROUNDS", 150);
  enginetest::TempDir dir;
  ASSERT_EQ(make_shared_total(dir.path()), 0);
  EXPECT_EQ(run_together(3, [&](int) { return sql_incrementer(dir.path(), rounds); }), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(shared_total(dir.path()), 3.0 * rounds);
}

// lossdb check beside a process that keeps changing the table reports only
// real faults: it reads the table and each index as of one moment.
TEST(Sharing, CheckBesideAWriterReportsNoFault) {
  enginetest::TempDir dir;
  ASSERT_EQ(make_lines(dir.path(), 2000), 0);
  const int runs = env_int("VZ_CHECK_RUNS", 60);
  EXPECT_EQ(run_together(2, [&](int i) { return i == 0 ? churn(dir.path(), 1000000) : checker(dir.path(), runs); }),
            (std::vector<int>{0, 0}));
  EXPECT_EQ(check_runs(dir.path(), 1), 0);
}

// The hostile form: three writers run the increment of one totals row and
// add a line each round while a fourth does the same on another row and is
// killed at random moments, many times (mid-save too); the others undo its
// cut-off saves. Every increment of the three counts, the fourth's as far as
// it got, and the tables pass lossdb check. VZ_SHARE_ROUNDS, VZ_HOSTILE_KILLS and VZ_CRASH_SEED set
// the run (scripts/crash-test runs the long form).
TEST(Sharing, ThreeWritersBesideAKilledFourthLoseNothing) {
  const int rounds = env_int("VZ_SHARE_ROUNDS", 100);
  const int kills = env_int("VZ_HOSTILE_KILLS", 8);
  const unsigned seed = static_cast<unsigned>(env_int("VZ_CRASH_SEED", 20261224));
  enginetest::TempDir dir;
  ASSERT_EQ(make_shared_total(dir.path()), 0);
  Pipe gate;
  std::vector<std::unique_ptr<Child>> writers;
  for (int64_t id : {2, 3, 4}) {
    writers.push_back(std::make_unique<Child>([&, id] {
      gate.close_write();
      int64_t v;
      gate.receive(v);
      return sql_incrementer(dir.path(), rounds, id);
    }));
  }
  gate.close_write();
  std::mt19937 rng(seed);
  int64_t reported = 0;
  for (int k = 0; k < kills; ++k) {
    Pipe progress;
    Child fourth([&] {
      progress.close_read();
      return sql_incrementer(dir.path(), 1 << 30, 9, [&](int64_t n) { progress.send(n); }, 2);
    });
    progress.close_write();
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 150));
    fourth.kill();
    EXPECT_EQ(fourth.wait(), 128 + SIGKILL) << "kill " << k << " (seed " << seed << ")";
    reported += progress.last(0);
  }
  for (auto& w : writers) EXPECT_EQ(w->wait(), 0) << "seed " << seed;
  EXPECT_EQ(shared_total(dir.path(), 1), 3.0 * rounds) << "seed " << seed;
  const double total = shared_total(dir.path(), 2);
  EXPECT_GE(total, reported) << "seed " << seed;
  EXPECT_LE(total, reported + kills) << "seed " << seed;
  for (int64_t id : {2, 3, 4}) EXPECT_EQ(lines_of(dir.path(), id), rounds) << "writer " << id << ", seed " << seed;
  const int64_t fourth_lines = lines_of(dir.path(), 9);
  EXPECT_GE(fourth_lines, reported);
  EXPECT_LE(fourth_lines, reported + kills);
  std::string fault;
  EXPECT_EQ(check_runs(dir.path(), 1, &fault), 0) << fault;
  std::printf("hostile sharing: %d rounds x 3 writers, total %.0f of %d; %d kills of the fourth (seed %u): "
              "its total %.0f, reported %lld, its lines %lld\n",
              rounds, shared_total(dir.path(), 1), 3 * rounds, kills, seed, total, static_cast<long long>(reported),
              static_cast<long long>(fourth_lines));
}

// Another process that, once started, inserts a line and keeps it unsaved
// until finish(). It is forked before this process opens the table: a child
// forked later would share this process's open table and its locks.
struct UnsavedWriter {
  Pipe start, ready, go;
  std::unique_ptr<Child> child;
  explicit UnsavedWriter(const std::string& dir) {
    child = std::make_unique<Child>([this, dir] {
      int64_t v = 0;
      start.receive(v);
      auto db = engine::Database::open_directory(dir);
      auto cursor = db->open_table("Verliezen")->open_cursor();
      cursor->insert(line(*cursor, 9, "nog niet bewaard", 1));
      ready.send(1);
      go.receive(v);
      return engine::DbiSaveChanges(cursor.get());
    });
    start.close_read();
    ready.close_write();
    go.close_read();
  }
  void begin() {
    start.send(1);
    int64_t v = 0;
    ready.receive(v);
  }
  int finish() {
    go.send(1);
    return child->wait();
  }
};

class WriterLock : public ::testing::Test {
 protected:
  void SetUp() override { engine::create_host_tables(*engine::Database::open_directory(dir_.path())); }
  void TearDown() override { engine::set_lock_wait_ms(5000); }
  enginetest::TempDir dir_;
};

TEST_F(WriterLock, OtherWritersGetAnErrorInTimeAndReadersReadTheSavedLines) {
  UnsavedWriter other(dir_.path());
  other.begin();
  engine::set_lock_wait_ms(200);
  {
    auto db = engine::Database::open_directory(dir_.path());
    auto cursor = db->open_table("Verliezen")->open_cursor();
    EXPECT_EQ(cursor->count(), 0u) << "a reader sees only saved lines";
    struct Attempt {
      const char* what;
      std::function<void()> change;
    };
    const Attempt attempts[] = {
        {"insert", [&] { cursor->insert(line(*cursor, 1, "hier", 2)); }},
        {"insert through the ID index",
         [&] {
           auto by_id = db->open_table("Verliezen")->open_cursor("Index_Verliezen");
           by_id->insert(line(*by_id, 2, "daar", 3));
         }},
    };
    for (const Attempt& a : attempts) {
      try {
        a.change();
        ADD_FAILURE() << a.what << " went through while another process held the table";
      } catch (const base::DbError& e) {
        EXPECT_EQ(e.code(), engine::DBIERR_LOCKED) << a.what;
        EXPECT_NE(std::string(e.what()).find("Verliezen.db: table is in use"), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(engine::DbiSaveChanges(cursor.get()), 0) << "nothing to save";
  }
  ASSERT_EQ(other.finish(), 0);
  auto db = engine::Database::open_directory(dir_.path());
  auto cursor = db->open_table("Verliezen")->open_cursor();
  ASSERT_EQ(cursor->count(), 1u);
  EXPECT_NO_THROW(cursor->insert(line(*cursor, 1, "nu wel", 2)));
  EXPECT_EQ(engine::DbiSaveChanges(cursor.get()), 0);
  EXPECT_EQ(cursor->count(), 2u);
}

TEST_F(WriterLock, AnOpenReaderSeesAnotherProcesssSaveAtItsNextStep) {
  UnsavedWriter other(dir_.path());
  auto db = engine::Database::open_directory(dir_.path());
  auto cursor = db->open_table("Verliezen")->open_cursor();
  EXPECT_FALSE(cursor->first());
  other.begin();
  EXPECT_FALSE(cursor->first()) << "an unsaved line of another process";
  ASSERT_EQ(other.finish(), 0);
  ASSERT_TRUE(cursor->first());
  EXPECT_EQ(cursor->record().get(cursor->schema().require_field("OMSCHRIJVING")).as_text(), "nog niet bewaard");
  EXPECT_EQ(cursor->count(), 1u);
}

// A row posted exactly as the table holds it (a total stored again
// unchanged) takes no lock and needs no save, so it goes through beside
// another process's unsaved change; a changed row is still refused there.
// The comparison is made with the files as they are now: the row as this
// cursor read it, after another process saved a change of it, is refused
// and leaves that change in place.
TEST_F(WriterLock, ARowPostedUnchangedNeedsNoLockAndFollowsAnotherProcesssSave) {
  {
    auto cursor = engine::Database::open_directory(dir_.path())->open_table("Verliezen")->open_cursor();
    cursor->insert(line(*cursor, 5, "regel", 10));
    ASSERT_EQ(engine::DbiSaveChanges(cursor.get()), 0);
  }
  UnsavedWriter holder(dir_.path());
  Pipe go, saved;
  Child changer([&] {
    go.close_write();
    saved.close_read();
    int64_t v = 0;
    go.receive(v);
    auto cursor = engine::Database::open_directory(dir_.path())->open_table("Verliezen")->open_cursor();
    if (!cursor->first()) return 1;
    engine::Record r = cursor->record();
    r.set(cursor->schema().require_field("BEDRAG"), 77.0);
    cursor->update(r);
    saved.send(engine::DbiSaveChanges(cursor.get()));
    return 0;
  });
  go.close_read();
  saved.close_write();
  auto db = engine::Database::open_directory(dir_.path());
  auto cursor = db->open_table("Verliezen")->open_cursor();
  const int amount = cursor->schema().require_field("BEDRAG");
  ASSERT_TRUE(cursor->first());
  const engine::Record as_read = cursor->record();
  EXPECT_NO_THROW(cursor->update(as_read));
  EXPECT_EQ(engine::DbiSaveChanges(cursor.get()), 0);

  go.send(1);
  int64_t changed_elsewhere = -1;
  ASSERT_TRUE(saved.receive(changed_elsewhere));
  ASSERT_EQ(changed_elsewhere, 0);
  ASSERT_EQ(changer.wait(), 0);
  try {
    cursor->update(as_read);
    ADD_FAILURE() << "the row as read before another process changed it was posted over that change";
  } catch (const base::DbError& e) {
    EXPECT_NE(std::string(e.what()).find("changed by another program"), std::string::npos) << e.what();
  }
  EXPECT_EQ(engine::DbiSaveChanges(cursor.get()), 0);
  ASSERT_TRUE(cursor->first());
  const engine::Record now = cursor->record();
  EXPECT_EQ(now.get(amount).as_float(), 77.0);

  holder.begin();
  engine::set_lock_wait_ms(200);
  struct Post {
    const char* what;
    double amount;
    bool goes_through;
  };
  const Post posts[] = {{"the row unchanged", 77.0, true}, {"the row changed", 78.0, false}};
  for (const Post& p : posts) {
    engine::Record r = now;
    r.set(amount, p.amount);
    try {
      cursor->update(r);
      EXPECT_TRUE(p.goes_through) << p.what << " went through while another process held the table";
    } catch (const base::DbError& e) {
      EXPECT_FALSE(p.goes_through) << p.what << ": " << e.what();
      EXPECT_EQ(e.code(), engine::DBIERR_LOCKED) << p.what;
      EXPECT_NE(std::string(e.what()).find("Verliezen.db: table is in use"), std::string::npos) << e.what();
    }
    EXPECT_EQ(engine::DbiSaveChanges(cursor.get()), 0) << p.what;
  }
  ASSERT_EQ(holder.finish(), 0);
  ASSERT_TRUE(cursor->first());
  EXPECT_EQ(cursor->record().get(amount).as_float(), 77.0);
}

// A view (one walk: a statement, a check) reads its table as of one moment:
// another process's save waits for the view to end, and gives up in time
// rather than hang; the next statement then sees the save.
TEST_F(WriterLock, AViewHoldsOffAnotherSaveUntilItEnds) {
  Pipe go, result;
  Child other([&] {
    go.close_write();
    result.close_read();
    auto cursor = engine::Database::open_directory(dir_.path())->open_table("Verliezen")->open_cursor();
    engine::set_lock_wait_ms(300);
    int64_t v = 0;
    for (int i = 0; i < 2 && go.receive(v); ++i) {
      cursor->insert(line(*cursor, 1, "erbij " + std::to_string(i), i));
      result.send(engine::DbiSaveChanges(cursor.get()));
    }
    return 0;
  });
  go.close_read();
  result.close_write();
  auto db = engine::Database::open_directory(dir_.path());
  auto count = engine::sql::prepare(db, "SELECT COUNT(*) FROM Verliezen");
  auto table = db->open_table("Verliezen");
  int64_t saved = -1;
  {
    engine::Table::View view(*table);
    go.send(1);
    ASSERT_TRUE(result.receive(saved));
    EXPECT_EQ(saved, engine::DBIERR_LOCKED) << "the other save waited for the view and gave up";
    EXPECT_EQ(count->query().rows.at(0).at(0).as_int(), 0);
  }
  go.send(1);
  ASSERT_TRUE(result.receive(saved));
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(count->query().rows.at(0).at(0).as_int(), 2) << "the next statement sees the other process's save";
  EXPECT_EQ(other.wait(), 0);
}

// A walk (the steps of one data-set operation) takes no lock while its
// steps find their blocks in the cache, so another process may save; the
// next step sees that save, and from the step that took the lock on, other
// saves wait for the walk to end.
TEST_F(WriterLock, AWalkKeepsTheLockAStepTookAndEachStepSeesTheSavesBefore) {
  Pipe go, result;
  Child other([&] {
    go.close_write();
    result.close_read();
    auto cursor = engine::Database::open_directory(dir_.path())->open_table("Verliezen")->open_cursor();
    engine::set_lock_wait_ms(300);
    int64_t v = 0;
    for (int i = 0; i < 3 && go.receive(v); ++i) {
      cursor->insert(line(*cursor, 1, "erbij " + std::to_string(i), i));
      result.send(engine::DbiSaveChanges(cursor.get()));
    }
    return 0;
  });
  go.close_read();
  result.close_write();
  auto db = engine::Database::open_directory(dir_.path());
  auto table = db->open_table("Verliezen");
  auto cursor = table->open_cursor();
  EXPECT_FALSE(cursor->first());
  int64_t saved = -1;
  table->begin_walk();
  go.send(1);
  ASSERT_TRUE(result.receive(saved));
  EXPECT_EQ(saved, 0) << "no step of the walk held the lock yet";
  EXPECT_TRUE(cursor->first()) << "the step after the save sees it";
  go.send(1);
  ASSERT_TRUE(result.receive(saved));
  EXPECT_EQ(saved, engine::DBIERR_LOCKED) << "the save waited for the walk and gave up";
  EXPECT_EQ(cursor->count(), 1u);
  table->end_walk();
  go.send(1);
  ASSERT_TRUE(result.receive(saved));
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(cursor->count(), 3u);
  EXPECT_EQ(other.wait(), 0);
}

// A cursor that stands on a row keeps what it read of it only while the
// files stay as read: another process's change of that row, or of the first
// row of its range, is seen at the next step. A walk looks at the files at
// its first step; one that found its blocks in the cache holds no lock, so
// the other process saves meanwhile, and the first step after the walk sees
// that save.
TEST_F(WriterLock, AStandingCursorSeesAnotherProcesssChangesOfItsRowsAtItsNextStep) {
  {
    auto cursor = engine::Database::open_directory(dir_.path())->open_table("Verliezen")->open_cursor();
    for (int i = 0; i < 3; ++i) cursor->insert(line(*cursor, 5, "regel " + std::to_string(i), 10 + i));
    ASSERT_EQ(engine::DbiSaveChanges(cursor.get()), 0);
  }
  Pipe go, result;
  Child other([&] {
    go.close_write();
    result.close_read();
    auto db = engine::Database::open_directory(dir_.path());
    auto cursor = db->open_table("Verliezen")->open_cursor("Index_Verliezen");
    const int amount = cursor->schema().require_field("BEDRAG");
    int64_t step = 0;
    while (go.receive(step)) {
      cursor->set_range(engine::Value(int64_t{5}));
      if (!cursor->first()) return 1;
      if (step == 0) {
        engine::Record r = cursor->record();
        r.set(amount, 77.0);
        cursor->update(r);
      } else if (step == 1) {
        cursor->remove();
      } else {
        cursor->insert(line(*cursor, 5, "erbij", 40));
      }
      result.send(engine::DbiSaveChanges(cursor.get()));
    }
    return 0;
  });
  go.close_read();
  result.close_write();
  auto db = engine::Database::open_directory(dir_.path());
  auto table = db->open_table("Verliezen");
  auto cursor = table->open_cursor("Index_Verliezen");
  const int text = cursor->schema().require_field("OMSCHRIJVING");
  const int amount = cursor->schema().require_field("BEDRAG");
  cursor->set_range(engine::Value(int64_t{5}));
  ASSERT_TRUE(cursor->first());
  ASSERT_EQ(cursor->record().get(amount).as_float(), 10.0);
  auto other_step = [&](int64_t step) {
    int64_t saved = -1;
    go.send(step);
    ASSERT_TRUE(result.receive(saved));
    ASSERT_EQ(saved, 0) << "step " << step;
  };
  other_step(0);
  EXPECT_EQ(cursor->record().get(amount).as_float(), 77.0) << "the row it stands on, changed elsewhere";
  ASSERT_TRUE(cursor->first());
  other_step(1);
  ASSERT_TRUE(cursor->first());
  EXPECT_EQ(cursor->record().get(text).as_text(), "regel 1") << "the range's first row was removed elsewhere";
  EXPECT_EQ(cursor->count(), 2u);
  table->begin_walk();
  ASSERT_TRUE(cursor->first());
  other_step(2);  // saved at once: the walk took no lock
  table->end_walk();
  EXPECT_EQ(cursor->count(), 3u) << "the first step after the walk";
  go.close_write();
  EXPECT_EQ(other.wait(), 0);
}

}  // namespace
// A totals row of B_Totalen for the ID.
engine::Record totals_row(const engine::Cursor& c, int64_t id) {
  engine::Record r = engine::Record::blank(c.schema_ptr());
  r.set(c.schema().require_field("ID"), id);
  return r;
}

// The opening of a view keeps each table's reader lock from its first read
// to the end of the opening (engine::OneReadLockPerTable): another process's
// save waits for that end, gives up in time rather than hang, and goes
// through once the opening is over.
TEST_F(WriterLock, AnOpeningHoldsOffAnotherSaveUntilItEnds) {
  Pipe go, result;
  Child other([&] {
    go.close_write();
    result.close_read();
    auto cursor = engine::Database::open_directory(dir_.path())->open_table("Verliezen")->open_cursor();
    engine::set_lock_wait_ms(300);
    int64_t v = 0;
    for (int i = 0; i < 2 && go.receive(v); ++i) {
      cursor->insert(line(*cursor, 1, "erbij " + std::to_string(i), i));
      result.send(engine::DbiSaveChanges(cursor.get()));
    }
    return 0;
  });
  go.close_read();
  result.close_write();
  auto db = engine::Database::open_directory(dir_.path());
  int64_t saved = -1;
  {
    engine::OneReadLockPerTable opening;
    auto cursor = db->open_table("Verliezen")->open_cursor();
    EXPECT_FALSE(cursor->first());
    go.send(1);
    ASSERT_TRUE(result.receive(saved));
    EXPECT_EQ(saved, engine::DBIERR_LOCKED) << "the other save waited for the opening and gave up";
    EXPECT_EQ(cursor->count(), 0u);
  }
  go.send(1);
  ASSERT_TRUE(result.receive(saved));
  EXPECT_EQ(saved, 0) << "the save goes through once the opening is over";
  auto cursor = db->open_table("Verliezen")->open_cursor();
  EXPECT_EQ(cursor->count(), 2u);
  EXPECT_EQ(other.wait(), 0);
}

// An opening that must wait for a lock lets go of the reader locks it keeps
// first. Here it waits for B_Totalen's writer lock, which another process
// holds while that process saves Verliezen, whose reader lock the opening
// kept: kept through the wait, the two would wait for each other until the
// other's save gave up.
TEST_F(WriterLock, AnOpeningThatMustWaitLetsGoOfTheReaderLocksItKeeps) {
  Pipe start, ready, result;
  Child other([&] {
    start.close_write();
    ready.close_read();
    result.close_read();
    int64_t v = 0;
    start.receive(v);
    auto db = engine::Database::open_directory(dir_.path());
    auto totals = db->open_table("B_Totalen")->open_cursor();
    auto lines = db->open_table("Verliezen")->open_cursor();
    engine::set_lock_wait_ms(3000);
    totals->insert(totals_row(*totals, 7));
    lines->insert(line(*lines, 7, "van de ander", 1));
    ready.send(1);
    result.send(engine::DbiSaveChanges(lines.get()));
    result.send(engine::DbiSaveChanges(totals.get()));
    return 0;
  });
  start.close_read();
  ready.close_write();
  result.close_write();
  auto db = engine::Database::open_directory(dir_.path());
  {
    engine::OneReadLockPerTable opening;
    auto lines = db->open_table("Verliezen")->open_cursor();
    EXPECT_FALSE(lines->first());
    start.send(1);
    int64_t v = 0;
    ASSERT_TRUE(ready.receive(v));
    auto totals = db->open_table("B_Totalen")->open_cursor();
    EXPECT_NO_THROW(totals->insert(totals_row(*totals, 8)));
    EXPECT_EQ(engine::DbiSaveChanges(totals.get()), 0);
  }
  int64_t lines_saved = -1, totals_saved = -1;
  ASSERT_TRUE(result.receive(lines_saved));
  ASSERT_TRUE(result.receive(totals_saved));
  EXPECT_EQ(lines_saved, 0) << "the other process's save did not wait for the opening's kept lock";
  EXPECT_EQ(totals_saved, 0);
  EXPECT_EQ(other.wait(), 0);
  EXPECT_EQ(db->open_table("B_Totalen")->open_cursor()->count(), 2u);
}

// Tables kept open for the length of a window (engine::KeepTablesOpen): a
// closed cursor still saves, a reopening finds the same open table, a save by
// another process meanwhile is seen, and the end of the scope lets go.
TEST(KeptTables, ClosingSavesAndReopeningSeesAnotherProcesssSave) {
  enginetest::TempDir dir;
  engine::create_host_tables(*engine::Database::open_directory(dir.path()));
  Pipe go, done;
  Child other([&] {
    go.close_write();
    done.close_read();
    int64_t v = 0;
    go.receive(v);
    auto cursor = engine::Database::open_directory(dir.path())->open_table("Verliezen")->open_cursor();
    cursor->insert(line(*cursor, 8, "van elders", 5));
    done.send(engine::DbiSaveChanges(cursor.get()));
    return 0;
  });
  go.close_read();
  done.close_write();
  auto records_on_disk = [&] {
    std::ifstream in(dir.file("Verliezen.db"), std::ios::binary);
    unsigned char head[10] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    return head[6] | head[7] << 8 | head[8] << 16 | head[9] << 24;
  };
  std::weak_ptr<engine::Table> kept;
  {
    engine::KeepTablesOpen scope;
    auto db = engine::Database::open_directory(dir.path());
    {
      auto table = db->open_table("Verliezen");
      kept = table;
      auto cursor = table->open_cursor();
      cursor->insert(line(*cursor, 1, "hier", 2));
    }
    EXPECT_EQ(records_on_disk(), 1) << "closing the cursor saved the line";
    ASSERT_FALSE(kept.expired()) << "the table stays open";
    go.send(1);
    int64_t saved = -1;
    done.receive(saved);
    ASSERT_EQ(saved, 0);
    auto again = db->open_table("Verliezen");
    EXPECT_EQ(again, kept.lock()) << "reopening finds the open table";
    EXPECT_EQ(again->open_cursor()->count(), 2u) << "the other process's line is seen";
  }
  EXPECT_TRUE(kept.expired()) << "the end of the scope closes the table";
  EXPECT_EQ(other.wait(), 0);
}

}  // namespace durabilitytest
