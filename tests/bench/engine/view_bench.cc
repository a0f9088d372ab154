// Time and peak memory of one call's work on the loss tables, ours against
// SQLite on the same data, for one database size per run:
//   engine_view_bench LINES [REPS] [SIDES] [--runs=N] [--all-in-one-turn]
// SIDES is "ours", "sqlite" (its four modes), one mode (delete, truncate,
// persist, wal) or a comma list of them; default all. One side alone is for
// profiling. --runs=N repeats the whole measurement N times in the process,
// default 1, for the spread.
//
// Each repetition is one call of the library: open the declarant view of one
// belastingplichtige (four tables opened, located, filtered and linked through
// platform/data), run the totals statement, append and post a line (saved at
// once), close the view storing the total, open the view again as switching
// declarant does (the tables stay open during a call, see
// engine::KeepTablesOpen), run the totals statement again, then the same
// statement kept prepared, twice, and end the call (close the view storing
// the total, the tables closed). SQLite does the
// same with the same statements on tables with an index on ID, each change its
// own transaction, once in each journal mode (DELETE, TRUNCATE, PERSIST, WAL),
// each mode on its own copy of the data, always with synchronous=FULL. Its
// connection is opened at the first opening of the view and closed at the end
// of the call, as our tables are; it keeps every statement prepared on the
// connection for the length of the call, as a program on SQLite would. Our
// side runs what the library runs: Qry_Totalen is a data::Query, which keeps
// its parsed statement, and the statement its binding, for as long as the
// text and the tables' layout stay the same (across calls too). "totals kept
// prepared" runs the same statement through an engine::sql::Statement of its
// own, parsed once in the process (at the first call, not timed), without
// the data set around it; against "totals statement again", made just before
// in the same state, it shows what the data layer adds. Its first run in a
// call meets its own parse and plan as the previous call left them, long
// out of the caches, while SQLite's statement was prepared in this call (its
// connection lives for one call); "totals kept, run again" runs it once more
// at once, both sides' statements then warm.
//
// What each side syncs, per operation (scripts/bench --syncs shows it from a
// system-call trace; both sides flush with fdatasync, which on Linux flushes a
// file's data and its length, and neither writes anything for a statement or
// a close that changes no value):
//   ours, one save of a table: its journal <table>.db.jnl (written over in
//     place; only the first save in a directory creates it and syncs the
//     directory), then each file the save wrote (on Linux the writes of all
//     of them are started out to the disk first, sync_file_range, and each
//     is then synced with fdatasync all the same); the journal is then made
//     cold without a sync, so a power failure before the table's next save
//     may undo the save, never half of it. "append and post": 5 (journal,
//     Verliezen .db, .PX, .XG0, .YG0). "close storing total": 2 (journal,
//     B_Totalen.db).
//   SQLite, one write transaction (an append, a total stored):
//     DELETE: 4. The journal is created and synced, the directory synced,
//       the journal's header synced, the database synced; the journal is
//       deleted without a directory sync, so a power failure may undo the
//       transaction, never half of it: exactly as durable as ours.
//     TRUNCATE: 5. As DELETE, then the journal truncated and synced.
//     PERSIST: 5. As DELETE, then the journal's header zeroed and synced.
//     WAL: 1, the -wal file (3 for the first write of a connection: the new
//       -wal file, the directory, the -wal file again). The database file
//       is written and synced when the log is copied back: at 1000 pages,
//       and when the last connection closes ("end of call": the -wal file
//       and the database synced, -wal and -shm deleted).
//     TRUNCATE, PERSIST and WAL thus make the commit itself durable, which
//     ours (and DELETE) leave to the next save.
//
// The times come from calls the sides make in turns, on the heap as the
// earlier calls left it, as in a program: ours takes turns with each mode in
// a pair of its own (ours, then DELETE, then the other way round at the next
// repetition; then the same with TRUNCATE, and so on), and each ratio
// compares the two sides of one pair. So every call follows a call of the
// other engine, and each side comes back to caches that the other has just
// used. With all five in one turn instead (--all-in-one-turn), SQLite's four
// modes run the same code one after another and keep it, and their library's
// data, warm for each other, while ours meets caches that four calls of the
// other engine have used since its last: that favours SQLite's opening by
// about a quarter (README, "Speed"). Each pair works for a belastingplichtige
// of its own, since every call appends a line to the one it works for and
// ours makes a call in every pair. The memory comes from three
// calls of each side made alone before them, ours first (so SQLite's figures
// include what our side keeps resident, as a host would); there the heap is
// given back to the system before each operation, so that the peak shows
// what the operation holds, and those calls are not timed. "open view, 1st
// call" is each side's first opening in the process: ours the library's
// first, SQLite each mode's first (the first mode's also the first time
// SQLite's code runs).
// Prints one line per operation, tab-separated: name; peak resident KiB
// during the operation ours and SQLite DELETE's; the growth of the resident
// set over the operation ours and SQLite DELETE's; then for DELETE, TRUNCATE,
// PERSIST and WAL in turn six figures: the median microseconds of ours in the
// pair with that mode and of the mode, then the lowest and the highest median
// of the runs, ours and the mode's. A median is the median of the runs'
// medians. scripts/bench runs all sizes and prints the table.
//
// With VZ_BENCH_COLLECT=<operation> (e.g. "open view again"), a run under
// valgrind --tool=callgrind --collect-atstart=no counts the instructions of
// that operation alone, on every side that runs it (name one side to profile
// one side).
//
// With VZ_BENCH_MARKS set, each timed operation is preceded on stderr by
// "@@ <side>\t<operation>" and followed by "@@ -", so that a system-call trace
// can be cut by operation (scripts/bench --syncs).
#include <malloc.h>
#include <sqlite3.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/lossdb/commands.h"
#include "platform/data/field.h"
#include "platform/data/query.h"
#include "platform/data/session.h"
#include "platform/data/table.h"
#include "platform/engine/alias.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/sql.h"
#include "platform/engine/table.h"
#include "platform/odbc/connection.h"
#include "src/entry/call_state.h"
#include "src/store/data_module.h"
#include "src/store/declarant_view.h"
#include "src/store/save_changes.h"
#include "src/store/screen.h"
#include "src/store/totals.h"

namespace {

namespace fs = std::filesystem;

long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n + 1);
  return 0;
}

// The peak resident size is reset before each operation (Linux 4.0 on).
void reset_peak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

const bool marking = std::getenv("VZ_BENCH_MARKS") != nullptr;

const char* const collected = std::getenv("VZ_BENCH_COLLECT");

void mark(const std::string& text) {
  if (!marking) return;
  const std::string line = "@@ " + text + "\n";
  if (::write(2, line.data(), line.size()) < 0) return;
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Sample {
  std::vector<double> micros;
  long peak_kib = 0;
  long growth_kib = 0;
  // With memory, the heap is given back to the system first so that the
  // peak shows what the operation itself holds; the operation then meets
  // fresh pages, which a program's heap between its calls does not.
  void measure(const std::function<void()>& op, bool collect, bool memory) {
    long before = 0;
    if (memory) {
      reset_peak();
      before = status_kib("VmRSS:");
    }
    const auto t0 = std::chrono::steady_clock::now();
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    op();
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    const auto t1 = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    if (!memory) return;
    const long peak = status_kib("VmHWM:");
    peak_kib = std::max(peak_kib, peak);
    growth_kib = std::max(growth_kib, peak - before);
  }
};

// The operations of one side in one run; with memory, each operation's
// memory is measured too (the calls made alone, before the timed ones).
class Ops {
 public:
  explicit Ops(std::string side, bool memory = false) : side_(std::move(side)), memory_(memory) {}
  void measure(const char* op, const std::function<void()>& fn) {
    mark(side_ + "\t" + op);
    samples_[op].measure(fn, collected && std::strcmp(collected, op) == 0, memory_);
    mark("-");
  }
  std::map<std::string, Sample>& samples() { return samples_; }

 private:
  std::string side_;
  bool memory_;
  std::map<std::string, Sample> samples_;
};

// One side's figures over all runs.
struct Stat {
  std::vector<double> run_medians;
  long peak_kib = 0;
  long growth_kib = 0;
  void add_times(const Sample& s) { run_medians.push_back(median_of(s.micros)); }
  void add_memory(const Sample& s) {
    peak_kib = std::max(peak_kib, s.peak_kib);
    growth_kib = std::max(growth_kib, s.growth_kib);
  }
  double median() const { return median_of(run_medians); }
  double low() const { return run_medians.empty() ? 0 : *std::min_element(run_medians.begin(), run_medians.end()); }
  double high() const { return run_medians.empty() ? 0 : *std::max_element(run_medians.begin(), run_medians.end()); }
};

// The first call's opening in the process, printed first and left out of the
// whole call's sum; "open view" is that of the later calls.
const char* const kFirstOpen = "open view, 1st call";
const char* const kPrinted[] = {kFirstOpen,        "open view",            "totals statement",
                                "append and post", "close storing total",  "open view again",
                                "totals statement again", "totals kept prepared", "totals kept, run again",
                                "end of call"};

// SQLite's journal modes, each on its own copy of the data.
struct Mode {
  const char* side;  // as the command line and the marks name it
  const char* pragma;
};
const Mode kModes[] = {{"delete", "PRAGMA journal_mode = DELETE"},
                       {"truncate", "PRAGMA journal_mode = TRUNCATE"},
                       {"persist", "PRAGMA journal_mode = PERSIST"},
                       {"wal", "PRAGMA journal_mode = WAL"}};
constexpr int kModeCount = sizeof kModes / sizeof kModes[0];

void fail(const std::string& what) {
  std::fprintf(stderr, "engine_view_bench: %s\n", what.c_str());
  std::exit(1);
}

// --- the data -------------------------------------------------------------

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) fail(std::string(what) + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

// Copies every table of ours into the SQLite peer, one transaction.
void build_peer(const std::string& dir, const std::string& peer) {
  sqlite3* db = nullptr;
  check(sqlite3_open(peer.c_str(), &db), db, "open peer");
  exec(db,
       "CREATE TABLE Belplichtige (ID INTEGER PRIMARY KEY, CORRESP_NAAM TEXT, P_NAAM TEXT, FISCAAL_PARTNER TEXT);"
       "CREATE TABLE Verliezen (NR INTEGER PRIMARY KEY, ID INTEGER, OMSCHRIJVING TEXT, BEDRAG REAL, AANGEVER TEXT);"
       "CREATE TABLE B_Totalen (NR INTEGER PRIMARY KEY, ID INTEGER, VERLIEZEN REAL);"
       "CREATE TABLE P_Totalen (NR INTEGER PRIMARY KEY, ID INTEGER, VERLIEZEN REAL);"
       "BEGIN");
  auto ours = engine::Database::open_directory(dir);
  for (const char* name : {"Belplichtige", "Verliezen", "B_Totalen", "P_Totalen"}) {
    auto cursor = ours->open_table(name)->open_cursor();
    const engine::TableSchema& s = cursor->schema();
    std::string sql = std::string("INSERT INTO ") + name + " VALUES (";
    for (size_t i = 0; i < s.fields.size(); ++i) sql += i ? ",?" : "?";
    sql += ")";
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), db, "prepare copy");
    for (bool more = cursor->first(); more; more = cursor->next()) {
      engine::Record r = cursor->record();
      for (size_t i = 0; i < s.fields.size(); ++i) {
        engine::Value v = r.get(static_cast<int>(i));
        const int at = static_cast<int>(i) + 1;
        if (v.is_null()) sqlite3_bind_null(insert, at);
        else if (v.is_int()) sqlite3_bind_int64(insert, at, v.as_int());
        else if (v.is_float()) sqlite3_bind_double(insert, at, v.as_float());
        else if (v.is_text()) sqlite3_bind_text(insert, at, v.as_text().c_str(), -1, SQLITE_TRANSIENT);
        else sqlite3_bind_null(insert, at);
      }
      check(sqlite3_step(insert), db, "copy row");
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }
  exec(db,
       "COMMIT;"
       "CREATE INDEX Index_Verliezen ON Verliezen (ID);"
       "CREATE INDEX Index_BTotalen ON B_Totalen (ID);"
       "CREATE INDEX Index_PTotalen ON P_Totalen (ID);");
  sqlite3_close(db);
}

std::string peer_path(const std::string& dir, const Mode& mode) { return dir + "/peer-" + mode.side + ".sqlite"; }

// Seeds ours with lossdb (about ten lines a belastingplichtige) and copies it
// into one peer per journal mode, in a child process so that the measuring
// process starts clean. WAL is a property of the file; the other modes are
// set on each connection.
void make_data(const std::string& dir, int64_t lines) {
  const pid_t pid = fork();
  if (pid == 0) {
    lossdb::SeedOptions options;
    options.lines = lines;
    options.people = std::max<int64_t>(1, lines / 10);
    options.seed = 7;
    lossdb::seed_tables(dir, options);
    const std::string first = peer_path(dir, kModes[0]);
    build_peer(dir, first);
    for (const Mode& mode : kModes) {
      const std::string path = peer_path(dir, mode);
      if (path != first) fs::copy_file(first, path);
      sqlite3* db = nullptr;
      check(sqlite3_open(path.c_str(), &db), db, "open peer");
      exec(db, mode.pragma);
      sqlite3_close(db);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("making the data failed");
}

// With --server our side works on the database server of the ODBC data
// source VZ_PG_DSN_NATIVE instead of the Paradox files: the host's four
// tables there are replaced by a copy of ours (lossdb copy), in a child
// process as make_data works. Returns the alias value naming the source.
std::string copy_to_server(const std::string& dir) {
  const char* dsn = std::getenv("VZ_PG_DSN_NATIVE");
  if (!dsn || !*dsn) fail("no database server: VZ_PG_DSN_NATIVE is not set (scripts/bench --server starts one)");
  const std::string location = std::string("ODBC:") + dsn;
  const pid_t pid = fork();
  if (pid == 0) {
    {
      odbc::Connection c(dsn, odbc::Settings{});
      c.run("DROP TABLE IF EXISTS \"Belplichtige\", \"Verliezen\", \"B_Totalen\", \"P_Totalen\"", "drop");
    }
    lossdb::copy_tables(dir, location);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("copying the data to the server failed");
  return location;
}

// --- ours -------------------------------------------------------------------

class QuietScreen : public store::Screen {
 public:
  void ShowErrorDialog(const std::string& text) override { errors.push_back(text); }
  void ShowWarningDialog(const std::string& text) override { errors.push_back(text); }
  void ShowSystemMessageBox(const std::string& text) override { errors.push_back(text); }
  void SetProgressMax(int) override {}
  void SetProgressPosition(int) override {}
  void StepProgress() override {}
  void SetLossGridColumn(int) override {}
  void ShowDatasetState() override {}
  std::vector<std::string> errors;
};

// One library load: the screen, the alias and the data module, made once.
// Each call() is one GetVerliezen call's work on the tables.
class Ours {
 public:
  explicit Ours(const std::string& dir) {
    engine::define_alias(store::RuntimeAliasName, dir);
    store::SetScreen(&screen_);
    store::CreateDataModule1(nullptr);
  }
  ~Ours() {
    kept_.reset();
    store::DestroyDataModule1();
    store::SetScreen(nullptr);
  }
  // One call for belastingplichtige id.
  void call(int32_t id, int rep, Ops& out) {
    store::TDataModule1& dm = *store::DataModule1;
    // The walk over the lines stands for the grid, which reads the lines it
    // shows when the opening lets the controls see them, inside the
    // opening's reader-lock scope: here the scope is made around both.
    auto open_view = [&] {
      engine::OneReadLockPerTable as_the_grid_reads;
      store::OpenDeclarantView();
      for (dm.Tbl_Verliezen->first(); !dm.Tbl_Verliezen->eof(); dm.Tbl_Verliezen->next())
        shown_ += dm.Tbl_VerliezenBEDRAG->as_float();
    };
    std::optional<engine::KeepTablesOpen> one_call(std::in_place);
    entry::call_state().declarant = 1;
    entry::call_state().belastingplichtige_id = id;
    out.measure("open view", open_view);
    out.measure("totals statement", [&] {
      entry::call_state().totals_current = false;
      store::RecomputeTotals();
    });
    // The library's own statement, parsed once in the process, as the
    // library keeps Qry_Totalen's.
    if (!kept_)
      kept_ = engine::sql::prepare(data::open_database(dm.Qry_Totalen->database_name()), dm.Qry_Totalen->sql().text());
    engine::sql::Statement* kept = kept_.get();
    out.measure("append and post", [&] {
      dm.Tbl_Verliezen->append();
      dm.Tbl_VerliezenOMSCHRIJVING->set_text("Meting " + std::to_string(rep));
      dm.Tbl_VerliezenBEDRAG->set_float(12.5);
      store::PostSaveAndRefresh(*dm.Tbl_Verliezen);
    });
    out.measure("close storing total", [&] { store::CloseDeclarantView(); });
    out.measure("open view again", open_view);
    out.measure("totals statement again", [&] {
      entry::call_state().totals_current = false;
      store::RecomputeTotals();
    });
    auto run_kept = [&] {
      kept->bind("IDD", engine::Value(id));
      kept->bind("IDNR", engine::Value(std::to_string(entry::call_state().declarant)));
      kept->execute();
      dm.Tbl_Totalen->refresh();
    };
    out.measure("totals kept prepared", run_kept);
    out.measure("totals kept, run again", run_kept);
    out.measure("end of call", [&] {
      store::CloseDeclarantView();
      one_call.reset();
    });
    if (!screen_.errors.empty()) fail("our run showed: " + screen_.errors.front());
  }

 private:
  QuietScreen screen_;
  double shown_ = 0;
  std::unique_ptr<engine::sql::Statement> kept_;
};

// --- SQLite -----------------------------------------------------------------

// A connection that keeps each statement prepared once it has run.
class Peer {
 public:
  Peer(const std::string& path, const Mode& mode) {
    check(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), db_, "open");
    exec(db_, mode.pragma);
    exec(db_, "PRAGMA synchronous = FULL");
  }
  ~Peer() { close(); }
  void close() {
    for (auto& [text, st] : kept_) sqlite3_finalize(st);
    kept_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }
  void run(const char* sql, const std::vector<std::string>& texts, const std::vector<int64_t>& ints,
           const std::function<void(sqlite3_stmt*)>& row = nullptr) {
    sqlite3_stmt*& st = kept_[sql];
    if (!st) check(sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr), db_, sql);
    int at = 1;
    for (int64_t v : ints) sqlite3_bind_int64(st, at++, v);
    for (const std::string& t : texts) sqlite3_bind_text(st, at++, t.c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
      if (row) row(st);
    check(rc, db_, sql);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> kept_;
};

const char* const kPeerTotals =
    "UPDATE B_Totalen SET VERLIEZEN = (SELECT SUM (Bedrag) FROM Verliezen WHERE ID = ?1 AND AANGEVER = ?2) "
    "WHERE ID = ?1";
const char* const kPeerTotalsRow = "SELECT ID, VERLIEZEN FROM B_Totalen WHERE ID = ?";

void peer_lines(Peer& p, int32_t id, double& shown) {
  p.run("SELECT NR, ID, OMSCHRIJVING, BEDRAG, AANGEVER FROM Verliezen WHERE ID = ? AND AANGEVER = ? ORDER BY NR",
        {"1"}, {id}, [&](sqlite3_stmt* st) { shown += sqlite3_column_double(st, 3); });
}

// One call's work in SQLite in one journal mode: the connection is opened at
// the first opening of the view and closed at the end of the call.
void peer_call(const std::string& path, const Mode& mode, int32_t id, int rep, Ops& out) {
  double shown = 0;
  std::optional<Peer> p;
  auto view = [&] {
    p->run("SELECT ID, CORRESP_NAAM, P_NAAM, FISCAAL_PARTNER FROM Belplichtige WHERE ID = ?", {}, {id});
    peer_lines(*p, id, shown);
    bool found = false;
    p->run(kPeerTotalsRow, {}, {id}, [&](sqlite3_stmt*) { found = true; });
    if (!found) p->run("INSERT INTO B_Totalen (ID) VALUES (?)", {}, {id});
  };
  auto totals = [&] {
    p->run(kPeerTotals, {"1"}, {id});
    p->run(kPeerTotalsRow, {}, {id});
  };
  out.measure("open view", [&] {
    p.emplace(path, mode);
    view();
  });
  out.measure("totals statement", totals);
  out.measure("append and post", [&] {
    p->run("INSERT INTO Verliezen (ID, OMSCHRIJVING, BEDRAG, AANGEVER) VALUES (?, ?, 12.5, ?)",
           {"Meting " + std::to_string(rep), "1"}, {id});
    peer_lines(*p, id, shown);
  });
  out.measure("close storing total", [&] { p->run(kPeerTotals, {"1"}, {id}); });
  out.measure("open view again", view);
  out.measure("totals statement again", totals);
  out.measure("totals kept prepared", totals);
  out.measure("totals kept, run again", totals);
  out.measure("end of call", [&] {
    p->run(kPeerTotals, {"1"}, {id});
    p.reset();
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  int runs = 1;
  bool server = false;
  bool one_turn = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--runs=", 0) == 0) runs = std::atoi(a.c_str() + 7);
    else if (a == "--server") server = true;
    else if (a == "--all-in-one-turn") one_turn = true;
    else args.push_back(a);
  }
  if (args.empty())
    fail("usage: engine_view_bench LINES [REPS] [ours|sqlite|delete|truncate|persist|wal|a,list] [--runs=N] [--server] "
         "[--all-in-one-turn]");
  const int64_t lines = std::atoll(args[0].c_str());
  const int reps = args.size() > 1 ? std::atoi(args[1].c_str()) : 15;
  const std::string only = args.size() > 2 ? args[2] : "";
  if (lines < 10 || reps < 1 || runs < 1) fail("LINES must be at least 10, REPS and --runs at least 1");
  // The sides taking part: 0 is ours, 1 + i is kModes[i].
  std::vector<int> sides;
  for (int s = 0; s <= kModeCount; ++s) {
    const bool sqlite = s > 0;
    const std::string name = sqlite ? kModes[s - 1].side : "ours";
    const bool named = ("," + only + ",").find("," + name + ",") != std::string::npos;
    if (only.empty() || (only == "sqlite" && sqlite) || named) sides.push_back(s);
  }
  if (sides.empty()) fail("unknown side " + only);
  char pattern[] = "/tmp/vz-engine-bench-XXXXXX";
  if (!mkdtemp(pattern)) fail("cannot make a directory in /tmp");
  const std::string dir = pattern;
  make_data(dir, lines);
  const std::string place = server ? copy_to_server(dir) : dir;
  // The belastingplichtige of each pair (side 1 + i for kModes[i]; ours alone
  // and all in one turn take the first), in the middle of the table.
  const int64_t people = std::max<int64_t>(1, lines / 10);
  auto id_of = [&](int side) { return static_cast<int32_t>(std::min<int64_t>(people, people / 2 + std::max(side, 1))); };
  const bool with_ours = sides.front() == 0;
  std::vector<std::map<std::string, Stat>> stats(kModeCount + 1);
  // Ours in the pair with each mode (1 + i is kModes[i]); without pairs, the
  // same figures for every mode.
  std::vector<std::map<std::string, Stat>> ours_with(kModeCount + 1);
  {
    std::unique_ptr<Ours> library = with_ours ? std::make_unique<Ours>(place) : nullptr;
    // Our memory first, while SQLite has not yet run in this process.
    if (library) {
      Ops alone("ours alone", true);
      for (int rep = 0; rep < 3; ++rep) library->call(id_of(1), rep, alone);
      for (auto& [op, s] : alone.samples()) stats[0][op].add_memory(s);
      // The process's first opening, which logs in to the server (or opens
      // the files) first: one sample, the later calls are the medians.
      for (int m = 1; m <= kModeCount; ++m)
        ours_with[m][kFirstOpen].run_medians.push_back(alone.samples()["open view"].micros.front());
    }
    // Then SQLite's memory, three calls in each mode alone. Each mode's first
    // opening is its first in the process (the first mode's also meets
    // SQLite's code for the first time).
    int call = 3;
    for (int s : sides) {
      if (s == 0) continue;
      Ops alone(std::string(kModes[s - 1].side) + " alone", true);
      for (int rep = 0; rep < 3; ++rep, ++call)
        peer_call(peer_path(dir, kModes[s - 1]), kModes[s - 1], id_of(1), call, alone);
      for (auto& [op, sample] : alone.samples()) stats[s][op].add_memory(sample);
      stats[s][kFirstOpen].run_medians.push_back(alone.samples()["open view"].micros.front());
    }
    // Then the times, memory not measured: ours takes turns with each mode,
    // call by call, and the pairs follow each other within a repetition
    // (ours, DELETE, ours, TRUNCATE, ...; at the next repetition each pair
    // the other way round), so that every call follows one of the other
    // engine and all meet the same load of the machine and its disk.
    std::vector<std::vector<int>> groups;
    if (with_ours && sides.size() > 1 && !one_turn) {
      for (size_t k = 1; k < sides.size(); ++k) groups.push_back({0, sides[k]});
    } else {
      groups.push_back(sides);
    }
    for (int run = 0; run < runs; ++run) {
      std::vector<std::vector<Ops>> ops(groups.size());
      for (size_t g = 0; g < groups.size(); ++g)
        for (int s : groups[g]) ops[g].emplace_back(s == 0 ? "ours" : kModes[s - 1].side);
      for (int rep = 0; rep < reps; ++rep, ++call)
        for (size_t g = 0; g < groups.size(); ++g) {
          const int32_t id = groups.size() > 1 ? id_of(groups[g][1]) : id_of(1);
          for (size_t k = 0; k < groups[g].size(); ++k) {
            // The side that starts moves one place on at each repetition,
            // so that none always follows the same other.
            const size_t at = (k + rep) % groups[g].size();
            const int s = groups[g][at];
            if (s == 0) library->call(id, call, ops[g][at]);
            else peer_call(peer_path(dir, kModes[s - 1]), kModes[s - 1], id, call, ops[g][at]);
          }
        }
      for (size_t g = 0; g < groups.size(); ++g)
        for (size_t k = 0; k < groups[g].size(); ++k) {
          const int s = groups[g][k];
          for (auto& [op, sample] : ops[g][k].samples()) {
            if (s != 0) {
              stats[s][op].add_times(sample);
            } else if (groups.size() > 1) {
              ours_with[groups[g][1]][op].add_times(sample);
            } else {
              for (int m = 1; m <= kModeCount; ++m) ours_with[m][op].add_times(sample);
            }
          }
        }
    }
  }
  for (const char* op : kPrinted) {
    std::printf("%s\t%ld\t%ld\t%ld\t%ld", op, stats[0][op].peak_kib, stats[1][op].peak_kib, stats[0][op].growth_kib,
                stats[1][op].growth_kib);
    for (int m = 1; m <= kModeCount; ++m) {
      const Stat& a = ours_with[m][op];
      const Stat& b = stats[m][op];
      std::printf("\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f\t%.0f", a.median(), b.median(), a.low(), a.high(), b.low(), b.high());
    }
    std::printf("\n");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
