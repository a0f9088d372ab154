// Hostile statements against a keyed and an unkeyed table, each run by our
// engine and by SQLite on the same rows. Any difference in the rows a SELECT
// returns, in the count a change reports, or in the table a change leaves is
// printed and fails the run; so is a statement we refuse without leaving the
// table as it was.
//
//   hostile_sql_run [--statements N] [--seed S] [--rows R]
//
// The statements mix what breaks engines: null in every place (fields,
// parameters, IN lists, NOT IN), alike rows in the unkeyed table, long IN
// lists, BETWEEN with its bounds either way round, LIKE with % and _, nested
// NOT/AND/OR, changes that select many rows or none, inserts and deletes
// that let the tables grow over several blocks and shrink again.
//
// Amounts are money in our table and whole cents in SQLite's, so both
// compute exactly; a statement names the amount 12.25 for us and 1225 for
// SQLite. SQLite's LIKE is made case-sensitive, as ours is.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/engine/database.h"
#include "platform/engine/sql.h"

namespace {

using Rows = std::vector<std::string>;

// One piece of statement text in both dialects.
struct Text {
  std::string ours, lite;
};
Text operator+(const Text& a, const Text& b) { return {a.ours + b.ours, a.lite + b.lite}; }
Text same(const std::string& s) { return {s, s}; }

const char* const kNames[] = {"Jansen", "jansen", "de Vries", "'t Hart", "a", "A", "ab", "b%c", "x_y", "Zeeman"};
const char* const kPatterns[] = {"%", "J%", "%en", "_a%", "%'%", "x_y", "a", "%b%c", "__", "%e%s%"};

class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }
  int64_t between(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng_); }

  static std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  static Text cents(int64_t c) {
    char buf[32];
    snprintf(buf, sizeof buf, "%s%lld.%02lld", c < 0 ? "-" : "", static_cast<long long>(std::llabs(c) / 100),
             static_cast<long long>(std::llabs(c) % 100));
    return {buf, std::to_string(c)};
  }

  Text int_value() {
    if (chance(4)) return same("NULL");
    return same(std::to_string(between(-12, 12)));
  }
  Text name_value() { return chance(6) ? same("NULL") : same(quoted(kNames[pick(10)])); }
  Text money_value() { return chance(4) ? same("NULL") : cents(between(-60, 60) * 25); }

  // A whole-number expression over the row's whole-number fields.
  Text int_expr(int depth) {
    static const char* const fields[] = {"ID", "KORT", "NR"};
    switch (depth > 2 ? pick(2) : pick(5)) {
      case 0: return same(fields[pick(3)]);
      case 1: return int_value();
      case 2: return same("(") + int_expr(depth + 1) + same(pick(2) ? " + " : " - ") + int_expr(depth + 1) + same(")");
      case 3: return same("-(") + int_expr(depth + 1) + same(")");
      default: return same("(") + int_expr(depth + 1) + same(" * ") + int_value() + same(")");
    }
  }
  Text money_expr() {
    switch (pick(4)) {
      case 0: return same("BEDRAG");
      case 1: return same("BEDRAG + ") + money_value();
      case 2: return same("-BEDRAG");
      default: return same("BEDRAG * ") + same(std::to_string(between(-3, 3)));
    }
  }

  // A list of values for IN: short or long, with null now and then.
  Text list(Text (Generator::*value)()) {
    const int n = chance(10) ? static_cast<int>(between(100, 2500)) : static_cast<int>(between(1, 6));
    Text out = same("(");
    for (int i = 0; i < n; ++i) out = out + (i ? same(", ") : same("")) + (this->*value)();
    return out + same(")");
  }

  Text comparison_op() {
    static const char* const ops[] = {" = ", " <> ", " < ", " <= ", " > ", " >= "};
    return same(ops[pick(6)]);
  }

  Text condition(int depth) {
    switch (depth > 2 ? pick(6) : pick(10)) {
      case 0: return int_expr(1) + comparison_op() + int_expr(1);
      case 1: return same(pick(2) ? "ID" : "KORT") + comparison_op() + (chance(20) ? parameter() : int_value());
      case 2: return same(pick(2) ? "ID" : "KORT") + same(chance(30) ? " NOT IN " : " IN ") + list(&Generator::int_value);
      case 3: return same("NAAM") + same(chance(30) ? " NOT IN " : " IN ") + list(&Generator::name_value);
      case 4: {
        const char* field = pick(2) ? "ID" : "KORT";
        return same(field) + same(chance(25) ? " NOT BETWEEN " : " BETWEEN ") + int_value() + same(" AND ") +
               int_value();
      }
      case 5:
        switch (pick(4)) {
          case 0: return same("NAAM") + comparison_op() + name_value();
          case 1: return same("NAAM") + same(chance(25) ? " NOT LIKE " : " LIKE ") + same(quoted(kPatterns[pick(10)]));
          case 2: return money_expr() + comparison_op() + money_value();
          default: return same(std::string(pick(3) == 0 ? "NAAM" : pick(2) ? "BEDRAG" : "ID") +
                               (pick(2) ? " IS NULL" : " IS NOT NULL"));
        }
      case 6: return same("NOT (") + condition(depth + 1) + same(")");
      case 7: return same("(") + condition(depth + 1) + same(" AND ") + condition(depth + 1) + same(")");
      case 8: return same("(") + condition(depth + 1) + same(" OR ") + condition(depth + 1) + same(")");
      default: return same("ID = ") + int_value();  // through the index in the keyed table
    }
  }
  Text where() { return chance(8) ? same("") : same(" WHERE ") + condition(0); }

  // A named parameter, bound in both to the same whole number or null.
  Text parameter() {
    const std::string name = "P" + std::to_string(params_.size() + 1);
    params_.push_back({name, chance(20) ? std::nullopt : std::optional<int64_t>(between(-12, 12))});
    return same(":" + name);
  }
  struct Param {
    std::string name;
    std::optional<int64_t> value;
  };
  std::vector<Param> take_params() { return std::exchange(params_, {}); }

 private:
  std::mt19937_64 rng_;
  std::vector<Param> params_;
};

// What a statement gave: its rows (sorted: neither side promises an order
// without ORDER BY), or its count of changed rows, or its refusal.
struct Outcome {
  bool failed = false;
  std::string error;
  int64_t changed = -1;
  Rows rows;
};

// money: which result columns are amounts (euros for us, cents for SQLite).
class Ours {
 public:
  explicit Ours(const std::string& dir) : db_(engine::Database::open_directory(dir)) {}

  Outcome run(const Text& text, const std::vector<Generator::Param>& params, bool select,
              const std::vector<bool>& money) {
    Outcome out;
    try {
      auto st = engine::sql::prepare(db_, text.ours);
      for (const auto& p : params) st->bind(p.name, p.value ? engine::Value(*p.value) : engine::Value());
      if (!select) {
        out.changed = st->execute();
        return out;
      }
      for (const auto& row : st->query().rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) line += cell(row[i], i < money.size() && money[i]) + "|";
        out.rows.push_back(line);
      }
      std::sort(out.rows.begin(), out.rows.end());
    } catch (const base::DbError& e) {
      out.failed = true;
      out.error = e.what();
    }
    return out;
  }
  engine::Database& db() { return *db_; }

 private:
  static std::string cell(const engine::Value& v, bool money) {
    if (v.is_null()) return "N";
    if (v.is_int()) return std::to_string(v.as_int());
    if (v.is_float()) {
      double d = money ? v.as_float() * 100 : v.as_float();
      if (std::nearbyint(d) == d || money) return std::to_string(std::llround(d));
      return "f" + std::to_string(d);
    }
    if (v.is_text()) return "'" + v.as_text();
    return "?";
  }
  std::shared_ptr<engine::Database> db_;
};

class Lite {
 public:
  Lite() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) abort();
    exec("PRAGMA case_sensitive_like = ON");
    exec("CREATE TABLE K (NR INTEGER PRIMARY KEY, ID INTEGER, NAAM TEXT, BEDRAG INTEGER, KORT INTEGER)");
    exec("CREATE INDEX Index_K ON K (ID)");
    exec("CREATE TABLE U (NAAM TEXT, ID INTEGER, BEDRAG INTEGER, KORT INTEGER, NR INTEGER)");
  }
  ~Lite() { sqlite3_close(db_); }

  void exec(const std::string& text) {
    char* error = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      fprintf(stderr, "SQLite refused '%s': %s\n", text.c_str(), error ? error : "?");
      abort();
    }
  }

  Outcome run(const Text& text, const std::vector<Generator::Param>& params, bool select) {
    Outcome out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, text.lite.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      out.failed = true;
      out.error = sqlite3_errmsg(db_);
      return out;
    }
    for (const auto& p : params) {
      int i = sqlite3_bind_parameter_index(st, (":" + p.name).c_str());
      if (p.value)
        sqlite3_bind_int64(st, i, *p.value);
      else
        sqlite3_bind_null(st, i);
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::string line;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_NULL: line += "N|"; break;
          case SQLITE_INTEGER: line += std::to_string(sqlite3_column_int64(st, c)) + "|"; break;
          case SQLITE_TEXT: line += "'" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))) + "|"; break;
          default: line += "f" + std::to_string(sqlite3_column_double(st, c)) + "|"; break;
        }
      }
      out.rows.push_back(line);
    }
    if (rc != SQLITE_DONE) {
      out.failed = true;
      out.error = sqlite3_errmsg(db_);
    }
    sqlite3_finalize(st);
    if (!select) out.changed = sqlite3_changes(db_);
    std::sort(out.rows.begin(), out.rows.end());
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

struct Counts {
  int64_t selects = 0, changes = 0, rows_changed = 0, refused = 0, differences = 0;
  std::map<std::string, int> refusals;
};

class Run {
 public:
  Run(const std::string& dir, uint64_t seed, int rows) : dir_(dir), gen_(seed), ours_(dir) {
    engine::TableSchema k;
    k.fields = {{"NR", engine::FieldType::Long, 0},
                {"ID", engine::FieldType::Long, 0},
                {"NAAM", engine::FieldType::Alpha, 20},
                {"BEDRAG", engine::FieldType::Money, 0},
                {"KORT", engine::FieldType::Short, 0}};
    k.key_fields = 1;
    k.indexes = {engine::IndexDef{"Index_K", {"ID"}, true}};
    ours_.db().create_table("K.db", k);
    engine::TableSchema u;
    u.fields = {{"NAAM", engine::FieldType::Alpha, 20},
                {"ID", engine::FieldType::Long, 0},
                {"BEDRAG", engine::FieldType::Money, 0},
                {"KORT", engine::FieldType::Short, 0},
                {"NR", engine::FieldType::Long, 0}};
    ours_.db().create_table("U.db", u);
    for (const char* table : {"K", "U"}) insert(table, rows);
  }

  // Rows for both tables; the unkeyed one gets some twice over.
  void insert(const std::string& table, int rows) {
    while (rows > 0) {
      const int n = std::min(rows, 40);
      Text text = same("INSERT INTO " + table + " (NR, ID, NAAM, BEDRAG, KORT) VALUES ");
      for (int i = 0; i < n; ++i) {
        Text row = same(std::to_string(table == "K" ? next_nr_++ : gen_.between(0, 30)) + ", ") + gen_.int_value() +
                   same(", ") + gen_.name_value() + same(", ") + gen_.money_value() + same(", ") + gen_.int_value();
        text = text + same(i ? ", (" : "(") + row + same(")");
        if (table == "U" && i + 1 < n && gen_.chance(20)) {
          text = text + same(", (") + row + same(")");
          ++i;
        }
      }
      change(table, text);
      rows -= n;
    }
  }

  void step() {
    const std::string table = gen_.pick(2) ? "K" : "U";
    const int kind = gen_.pick(10);
    if (kind < 4) return select(table);
    if (kind < 7) return update(table);
    if (kind < 8) return remove(table);
    return insert(table, static_cast<int>(gen_.between(1, size_[table] < 50 ? 80 : 15)));
  }

  void select(const std::string& table) {
    switch (gen_.pick(3)) {
      case 0:
        return compare_select(same("SELECT NR, ID, NAAM, BEDRAG, KORT FROM " + table) + gen_.where(),
                              {false, false, false, true, false});
      case 1:
        return compare_select(same("SELECT COUNT(*), SUM(BEDRAG), MIN(KORT), MAX(NAAM), COUNT(DISTINCT NAAM) FROM " +
                                   table) +
                                  gen_.where(),
                              {false, true, false, false, false});
      default:
        return compare_select(same("SELECT ID, COUNT(*), SUM(KORT), MAX(BEDRAG) FROM " + table) + gen_.where() +
                                  same(" GROUP BY ID"),
                              {false, false, false, true});
    }
  }

  void update(const std::string& table) {
    Text sets;
    auto add = [&](const Text& set) { sets = sets + (sets.ours.empty() ? same("") : same(", ")) + set; };
    while (sets.ours.empty()) {
      if (gen_.chance(50)) add(same("KORT = ") + (gen_.chance(50) ? gen_.int_value() : same("KORT + 1")));
      if (gen_.chance(40)) add(same("BEDRAG = ") + (gen_.chance(50) ? gen_.money_value() : same("BEDRAG + ") + gen_.money_value()));
      if (gen_.chance(30)) add(same("NAAM = ") + gen_.name_value());
      if (gen_.chance(30)) add(same("ID = ") + (gen_.chance(50) ? gen_.int_value() : same("ID - 1")));
      if (table == "U" && gen_.chance(30)) add(same("NR = NR + 1"));
    }
    change(table, same("UPDATE " + table + " SET ") + sets + gen_.where());
  }

  void remove(const std::string& table) { change(table, same("DELETE FROM " + table) + gen_.where()); }

  void compare_select(const Text& text, const std::vector<bool>& money) {
    auto params = gen_.take_params();
    Outcome a = ours_.run(text, params, true, money), b = lite_.run(text, params, true);
    ++counts_.selects;
    if (a.failed || b.failed || a.rows != b.rows) differ(text, a, b);
  }

  void change(const std::string& table, const Text& text) {
    auto params = gen_.take_params();
    const Rows before = table_rows(table);
    Outcome a = ours_.run(text, params, false, {});
    ++counts_.changes;
    if (a.failed) {
      // A refusal (a value out of a field's range) must leave the table as it was.
      ++counts_.refused;
      ++counts_.refusals[a.error.substr(0, a.error.find_first_of("0123456789'"))];
      if (table_rows(table) != before) differ(text, a, Outcome{true, "the table changed although refused", -1, {}});
      return;
    }
    Outcome b = lite_.run(text, params, false);
    counts_.rows_changed += a.changed;
    if (b.failed || a.changed != b.changed) return differ(text, a, b);
    Rows ours = table_rows(table), lite = lite_rows(table);
    if (ours != lite) differ(text, Outcome{false, "", a.changed, ours}, Outcome{false, "", b.changed, lite});
    size_[table] = static_cast<int64_t>(ours.size());
  }

  Rows table_rows(const std::string& table) {
    return ours_.run(same("SELECT NR, ID, NAAM, BEDRAG, KORT FROM " + table), {}, true,
                     {false, false, false, true, false})
        .rows;
  }
  Rows lite_rows(const std::string& table) {
    return lite_.run(same("SELECT NR, ID, NAAM, BEDRAG, KORT FROM " + table), {}, true).rows;
  }

  void differ(const Text& text, const Outcome& a, const Outcome& b) {
    ++counts_.differences;
    if (counts_.differences > 5) return;
    fprintf(stderr, "DIFFERENCE\n  ours:   %.400s\n  sqlite: %.400s\n", text.ours.c_str(), text.lite.c_str());
    auto show = [](const char* who, const Outcome& o) {
      fprintf(stderr, "  %s: %s%s changed %lld, %zu rows\n", who, o.failed ? "failed: " : "", o.error.c_str(),
              static_cast<long long>(o.changed), o.rows.size());
      for (size_t i = 0; i < o.rows.size() && i < 8; ++i) fprintf(stderr, "    %s\n", o.rows[i].c_str());
    };
    show("ours", a);
    show("sqlite", b);
  }

  const Counts& counts() const { return counts_; }

 private:
  std::string dir_;
  Generator gen_;
  Ours ours_;
  Lite lite_;
  Counts counts_;
  int64_t next_nr_ = 1;
  std::map<std::string, int64_t> size_;
};

}  // namespace

int main(int argc, char** argv) {
  int64_t statements = 2000;
  uint64_t seed = 1;
  int rows = 150;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--statements")
      statements = std::atoll(argv[i + 1]);
    else if (a == "--seed")
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--rows")
      rows = std::atoi(argv[i + 1]);
    else {
      fprintf(stderr, "usage: hostile_sql_run [--statements N] [--seed S] [--rows R]\n");
      return 2;
    }
  }
  char pattern[] = "/tmp/vz-hostile-sql-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  int failed = 0;
  {
    Run run(pattern, seed, rows);
    for (int64_t i = 0; i < statements; ++i) run.step();
    const Counts& c = run.counts();
    printf("seed %llu: %lld statements (%lld SELECT, %lld changes changing %lld rows, %lld refused), "
           "%lld differences\n",
           static_cast<unsigned long long>(seed), static_cast<long long>(c.selects + c.changes),
           static_cast<long long>(c.selects), static_cast<long long>(c.changes),
           static_cast<long long>(c.rows_changed), static_cast<long long>(c.refused),
           static_cast<long long>(c.differences));
    for (const auto& [why, n] : c.refusals) printf("  refused %d times: %s\n", n, why.c_str());
    failed = c.differences > 0;
  }
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  return failed;
}
