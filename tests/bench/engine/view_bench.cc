// Time and peak memory of one call's work on the loss tables, ours against
// SQLite on the same data, for one database size per run:
//   engine_view_bench LINES [REPS] [ours|sqlite]   (the last for profiling one side)
// Each repetition is one call of the library: open the declarant view of
// one belastingplichtige (four tables opened, located, filtered and linked
// through platform/data), run the totals statement, append and post a line
// (saved at once), close the view storing the total, then open the view
// again as switching declarant does (the tables stay open during a call, see
// engine::KeepTablesOpen) and close it. SQLite does the same with the same
// statements: tables with an index on ID, each change its own transaction,
// synchronous writes (synchronous=FULL, rollback journal), as our saves are
// synced too; its connection is opened at the first opening of the view and
// kept until the end of the call. The times come from calls the two sides
// make in turns; our memory from three calls made before SQLite runs (so
// SQLite's figures include what our side keeps resident, as a host would).
// Prints one line per operation: name, median microseconds ours and SQLite's,
// peak resident KiB during the operation ours and SQLite's, and the growth of
// the resident set over the operation. scripts/bench runs all sizes.
#include <malloc.h>
#include <sqlite3.h>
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
#include <string>
#include <vector>

#include "host/lossdb/commands.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/engine/alias.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/table.h"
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

struct Sample {
  std::vector<double> micros;
  long peak_kib = 0;
  long growth_kib = 0;
  void measure(const std::function<void()>& op) {
    reset_peak();
    const long before = status_kib("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    op();
    const auto t1 = std::chrono::steady_clock::now();
    const long peak = status_kib("VmHWM:");
    micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    peak_kib = std::max(peak_kib, peak);
    growth_kib = std::max(growth_kib, peak - before);
  }
  double median() {
    std::sort(micros.begin(), micros.end());
    return micros.empty() ? 0 : micros[micros.size() / 2];
  }
};

const char* const kOps[] = {"open view", "totals statement", "append and post", "close storing total",
                            "open view again"};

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

// Seeds ours with lossdb (about ten lines a belastingplichtige) and copies it
// into the peer, in a child process so that the measuring process starts clean.
void make_data(const std::string& dir, const std::string& peer, int64_t lines) {
  const pid_t pid = fork();
  if (pid == 0) {
    lossdb::SeedOptions options;
    options.lines = lines;
    options.people = std::max<int64_t>(1, lines / 10);
    options.seed = 7;
    lossdb::seed_tables(dir, options);
    build_peer(dir, peer);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("making the data failed");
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
  Ours(const std::string& dir, int32_t id) : id_(id) {
    engine::define_alias(store::RuntimeAliasName, dir);
    store::SetScreen(&screen_);
    store::CreateDataModule1(nullptr);
  }
  ~Ours() {
    store::DestroyDataModule1();
    store::SetScreen(nullptr);
  }
  void call(int rep, std::map<std::string, Sample>& out) {
    store::TDataModule1& dm = *store::DataModule1;
    auto open_view = [&] {
      store::OpenDeclarantView();
      for (dm.Tbl_Verliezen->first(); !dm.Tbl_Verliezen->eof(); dm.Tbl_Verliezen->next())
        shown_ += dm.Tbl_VerliezenBEDRAG->as_float();
    };
    engine::KeepTablesOpen one_call;
    entry::call_state().declarant = 1;
    entry::call_state().belastingplichtige_id = id_;
    out["open view"].measure(open_view);
    out["totals statement"].measure([&] {
      entry::call_state().totals_current = false;
      store::RecomputeTotals();
    });
    out["append and post"].measure([&] {
      dm.Tbl_Verliezen->append();
      dm.Tbl_VerliezenOMSCHRIJVING->set_text("Meting " + std::to_string(rep));
      dm.Tbl_VerliezenBEDRAG->set_float(12.5);
      store::PostSaveAndRefresh(*dm.Tbl_Verliezen);
    });
    out["close storing total"].measure([&] { store::CloseDeclarantView(); });
    out["open view again"].measure(open_view);
    store::CloseDeclarantView();
    if (!screen_.errors.empty()) fail("our run showed: " + screen_.errors.front());
  }

 private:
  QuietScreen screen_;
  int32_t id_;
  double shown_ = 0;
};

// --- SQLite -----------------------------------------------------------------

struct Peer {
  sqlite3* db = nullptr;
  void run(const char* sql, const std::vector<std::string>& texts, const std::vector<int64_t>& ints,
           const std::function<void(sqlite3_stmt*)>& row = nullptr) {
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, sql);
    int at = 1;
    for (int64_t v : ints) sqlite3_bind_int64(st, at++, v);
    for (const std::string& t : texts) sqlite3_bind_text(st, at++, t.c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
      if (row) row(st);
    check(rc, db, sql);
    sqlite3_finalize(st);
  }
};

const char* const kPeerTotals =
    "UPDATE B_Totalen SET VERLIEZEN = (SELECT SUM (Bedrag) FROM Verliezen WHERE ID = ?1 AND AANGEVER = ?2) "
    "WHERE ID = ?1";

void peer_lines(Peer& p, int32_t id, double& shown) {
  p.run("SELECT NR, ID, OMSCHRIJVING, BEDRAG, AANGEVER FROM Verliezen WHERE ID = ? AND AANGEVER = ? ORDER BY NR",
        {"1"}, {id}, [&](sqlite3_stmt* st) { shown += sqlite3_column_double(st, 3); });
}

// One call's work in SQLite: the connection is opened at the first opening
// of the view and closed at the end of the call.
void peer_call(const std::string& path, int32_t id, int rep, std::map<std::string, Sample>& out) {
  double shown = 0;
  Peer p;
  auto view = [&] {
    p.run("SELECT ID, CORRESP_NAAM, P_NAAM, FISCAAL_PARTNER FROM Belplichtige WHERE ID = ?", {}, {id});
    peer_lines(p, id, shown);
    bool found = false;
    p.run("SELECT ID, VERLIEZEN FROM B_Totalen WHERE ID = ?", {}, {id}, [&](sqlite3_stmt*) { found = true; });
    if (!found) p.run("INSERT INTO B_Totalen (ID) VALUES (?)", {}, {id});
  };
  out["open view"].measure([&] {
    check(sqlite3_open_v2(path.c_str(), &p.db, SQLITE_OPEN_READWRITE, nullptr), p.db, "open");
    exec(p.db, "PRAGMA synchronous = FULL");
    view();
  });
  out["totals statement"].measure([&] {
    p.run(kPeerTotals, {"1"}, {id});
    p.run("SELECT ID, VERLIEZEN FROM B_Totalen WHERE ID = ?", {}, {id});
  });
  out["append and post"].measure([&] {
    p.run("INSERT INTO Verliezen (ID, OMSCHRIJVING, BEDRAG, AANGEVER) VALUES (?, ?, 12.5, ?)",
          {"Meting " + std::to_string(rep), "1"}, {id});
    peer_lines(p, id, shown);
  });
  out["close storing total"].measure([&] { p.run(kPeerTotals, {"1"}, {id}); });
  out["open view again"].measure(view);
  p.run(kPeerTotals, {"1"}, {id});
  sqlite3_close(p.db);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) fail("usage: engine_view_bench LINES [REPS]");
  const int64_t lines = std::atoll(argv[1]);
  const int reps = argc > 2 ? std::atoi(argv[2]) : 15;
  if (lines < 10 || reps < 1) fail("LINES must be at least 10, REPS at least 1");
  char pattern[] = "/tmp/vz-engine-bench-XXXXXX";
  if (!mkdtemp(pattern)) fail("cannot make a directory in /tmp");
  const std::string dir = pattern, peer = dir + "/peer.sqlite";
  make_data(dir, peer, lines);
  const int32_t id = static_cast<int32_t>(std::max<int64_t>(1, lines / 10) / 2 + 1);  // one in the middle
  const std::string only = argc > 3 ? argv[3] : "";
  std::map<std::string, Sample> ours, theirs, ours_alone;
  {
    std::unique_ptr<Ours> library = only != "sqlite" ? std::make_unique<Ours>(dir, id) : nullptr;
    // Our memory first, while SQLite has not yet run in this process.
    if (library)
      for (int rep = 0; rep < 3; ++rep) library->call(rep, ours_alone);
    // Then the times: the two take turns, one call each, so that both meet
    // the same load of the machine and its disk.
    for (int rep = 0; rep < reps; ++rep) {
      if (library) library->call(3 + rep, ours);
      if (only != "ours") peer_call(peer, id, rep, theirs);
    }
  }
  for (const char* op : kOps)
    std::printf("%s\t%.0f\t%.0f\t%ld\t%ld\t%ld\t%ld\n", op, ours[op].median(), theirs[op].median(),
                ours_alone[op].peak_kib, theirs[op].peak_kib, ours_alone[op].growth_kib, theirs[op].growth_kib);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
