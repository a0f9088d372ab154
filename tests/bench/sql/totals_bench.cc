// Cost of the totals statement on loss tables of 1 000 and 1 000 000 lines.
//
// Every belastingplichtige has about ten lines, half of them per declarant,
// spread through the table. Through Index_Verliezen and Index_Totalen the
// statement reads only one belastingplichtige's lines, so its time should
// hardly change between the two sizes; the variant whose restriction no index
// can serve ("ID + 0 = :IDD") reads the whole table and shows the difference.
// SQLite runs the same statement on the same data as a peer (file database,
// same indexes, synchronous=FULL since our engine syncs its saves too).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/record.h"
#include "platform/engine/sql.h"
#include "platform/engine/table.h"

namespace {

const char* const kTotals =
    "UPDATE B_Totalen.db SET VERLIEZEN = (SELECT SUM (Bedrag) FROM \"Verliezen.db\"\r\n"
    "WHERE AANGEVER = :IDNR AND ID = :IDD) WHERE ID = :IDD";
const char* const kTotalsWithoutIndex =
    "UPDATE B_Totalen.db SET VERLIEZEN = (SELECT SUM (Bedrag) FROM \"Verliezen.db\"\r\n"
    "WHERE AANGEVER = :IDNR AND ID + 0 = :IDD) WHERE ID = :IDD";
// SQLite reads B_Totalen.db as a schema name, so the peer names the table plainly.
const char* const kPeerTotals =
    "UPDATE B_Totalen SET VERLIEZEN = (SELECT SUM (Bedrag) FROM \"Verliezen.db\"\r\n"
    "WHERE AANGEVER = :IDNR AND ID = :IDD) WHERE ID = :IDD";

struct Line {
  int64_t id;
  const char* aangever;
  double amount;
};

Line line_at(int64_t i, int64_t people) {
  return {i % people + 1, (i / people) % 2 ? "2" : "1", static_cast<double>(i % 1000) + 0.25};
}

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    abort();
  }
}

// One directory per size with our tables and the SQLite peer, built on first use.
class Data {
 public:
  explicit Data(int64_t lines) : lines_(lines), people_(lines / 10 > 0 ? lines / 10 : 1) {
    char pattern[] = "/tmp/vz-sql-bench-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    dir_ = pattern;
    build_engine_tables();
    build_peer();
  }
  ~Data() {
    sqlite3_close(peer_);
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  static Data& of(int64_t lines) {
    static std::map<int64_t, std::unique_ptr<Data>> cache;
    auto& d = cache[lines];
    if (!d) d = std::make_unique<Data>(lines);
    return *d;
  }

  int64_t people() const { return people_; }
  int64_t lines() const { return lines_; }
  std::shared_ptr<engine::Database> db() { return db_; }
  sqlite3* peer() { return peer_; }
  // Belastingplichtigen in a scattered order, so no run reads the same blocks twice in a row.
  int64_t person(int64_t n) const { return (n * 7919) % people_ + 1; }

 private:
  void build_engine_tables() {
    db_ = engine::Database::open_directory(dir_);
    engine::create_host_tables(*db_);
    auto lines = db_->open_table("Verliezen");
    auto schema = lines->schema();
    auto cursor = lines->open_cursor();
    int f_id = schema->field_index("ID"), f_amount = schema->field_index("BEDRAG");
    int f_aangever = schema->field_index("AANGEVER"), f_text = schema->field_index("OMSCHRIJVING");
    for (int64_t i = 0; i < lines_; ++i) {
      Line l = line_at(i, people_);
      engine::Record r = engine::Record::blank(schema);
      r.set(f_id, engine::Value(l.id));
      r.set(f_aangever, engine::Value(l.aangever));
      r.set(f_amount, engine::Value(l.amount));
      r.set(f_text, engine::Value("Verlies"));
      cursor->insert(r);
    }
    cursor->save_changes();
    auto totals = db_->open_table("B_Totalen");
    auto tcursor = totals->open_cursor();
    int t_id = totals->schema()->field_index("ID");
    for (int64_t p = 1; p <= people_; ++p) {
      engine::Record r = engine::Record::blank(totals->schema());
      r.set(t_id, engine::Value(p));
      tcursor->insert(r);
    }
    tcursor->save_changes();
  }

  void build_peer() {
    check(sqlite3_open((dir_ + "/peer.sqlite").c_str(), &peer_), peer_);
    const char* schema =
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE \"Verliezen.db\"(NR INTEGER PRIMARY KEY, ID INTEGER, OMSCHRIJVING TEXT, BEDRAG REAL, "
        "AANGEVER TEXT);"
        "CREATE INDEX Index_Verliezen ON \"Verliezen.db\"(ID);"
        "CREATE TABLE B_Totalen(NR INTEGER PRIMARY KEY, ID INTEGER, VERLIEZEN REAL);"
        "CREATE INDEX Index_Totalen ON B_Totalen(ID);";
    check(sqlite3_exec(peer_, schema, nullptr, nullptr, nullptr), peer_);
    check(sqlite3_exec(peer_, "BEGIN", nullptr, nullptr, nullptr), peer_);
    sqlite3_stmt* ins = nullptr;
    check(sqlite3_prepare_v2(peer_,
                             "INSERT INTO \"Verliezen.db\"(ID, OMSCHRIJVING, BEDRAG, AANGEVER) VALUES (?, 'Verlies', ?, ?)",
                             -1, &ins, nullptr),
          peer_);
    for (int64_t i = 0; i < lines_; ++i) {
      Line l = line_at(i, people_);
      sqlite3_bind_int64(ins, 1, l.id);
      sqlite3_bind_double(ins, 2, l.amount);
      sqlite3_bind_text(ins, 3, l.aangever, -1, SQLITE_STATIC);
      check(sqlite3_step(ins), peer_);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    check(sqlite3_prepare_v2(peer_, "INSERT INTO B_Totalen(ID) VALUES (?)", -1, &ins, nullptr), peer_);
    for (int64_t p = 1; p <= people_; ++p) {
      sqlite3_bind_int64(ins, 1, p);
      check(sqlite3_step(ins), peer_);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    check(sqlite3_exec(peer_, "COMMIT", nullptr, nullptr, nullptr), peer_);
  }

  int64_t lines_;
  int64_t people_;
  std::string dir_;
  std::shared_ptr<engine::Database> db_;
  sqlite3* peer_ = nullptr;
};

void run_ours(benchmark::State& state, const char* text) {
  Data& data = Data::of(state.range(0));
  auto st = engine::sql::prepare(data.db(), text);
  int64_t n = 0;
  for (auto _ : state) {
    st->bind("IDD", engine::Value(data.person(n++)));
    st->bind("IDNR", engine::Value(n % 2 ? "1" : "2"));
    benchmark::DoNotOptimize(st->execute());
  }
  state.counters["lines"] = static_cast<double>(data.lines());
}

void BM_TotalsStatement(benchmark::State& state) { run_ours(state, kTotals); }
void BM_TotalsStatementWithoutIndex(benchmark::State& state) { run_ours(state, kTotalsWithoutIndex); }

// The same work done directly through the engine, without SQL: open both
// tables, sum one belastingplichtige's lines through Index_Verliezen, find
// and rewrite the totals row through Index_Totalen. The difference to
// BM_TotalsStatement is what the SQL layer costs.
void BM_TotalsByHand(benchmark::State& state) {
  Data& data = Data::of(state.range(0));
  int64_t n = 0;
  for (auto _ : state) {
    int64_t id = data.person(n++);
    std::string aangever = n % 2 ? "1" : "2";
    auto lines = data.db()->open_table("Verliezen");
    auto totals = data.db()->open_table("B_Totalen");
    int f_id = lines->schema()->field_index("ID"), f_amount = lines->schema()->field_index("BEDRAG");
    int f_aangever = lines->schema()->field_index("AANGEVER");
    auto c = lines->open_cursor("Index_Verliezen");
    c->set_range(engine::Value(id));
    double sum = 0;
    for (bool ok = c->first(); ok; ok = c->next()) {
      engine::Record r = c->record();
      if (r.get(f_aangever) == engine::Value(aangever) && r.get(f_id) == engine::Value(id))
        sum += r.get(f_amount).as_float();
    }
    auto t = totals->open_cursor("Index_Totalen");
    t->set_range(engine::Value(id));
    for (bool ok = t->first(); ok; ok = t->next()) {
      engine::Record r = t->record();
      r.set(totals->schema()->field_index("VERLIEZEN"), engine::Value(sum));
      t->update(r);
    }
    t->save_changes();
  }
  state.counters["lines"] = static_cast<double>(data.lines());
}

void BM_TotalsStatementSqlite(benchmark::State& state) {
  Data& data = Data::of(state.range(0));
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(data.peer(), kPeerTotals, -1, &st, nullptr), data.peer());
  int idd = sqlite3_bind_parameter_index(st, ":IDD");
  int idnr = sqlite3_bind_parameter_index(st, ":IDNR");
  int64_t n = 0;
  for (auto _ : state) {
    sqlite3_bind_int64(st, idd, data.person(n++));
    sqlite3_bind_text(st, idnr, n % 2 ? "1" : "2", -1, SQLITE_STATIC);
    check(sqlite3_step(st), data.peer());
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  state.counters["lines"] = static_cast<double>(data.lines());
}

}  // namespace

BENCHMARK(BM_TotalsStatement)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TotalsByHand)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TotalsStatementSqlite)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TotalsStatementWithoutIndex)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
