/*
 * Drives and checks several processes that write to one loss database at the same time. The
 * writers report a failing step as a small nonzero number, so a process can pass it on as its exit
 * code. The make_ functions must run first, because the shared-row writers expect their row to
 * exist. Each function opens the location for itself, so processes share state only through the
 * stored tables and the stop file by which checker() ends churn(). The checks recompute the
 * expected amounts from the number of rounds and compare them with what is stored.
 */
#include "tests/native/durability/sharing_work.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "host/lossdb/commands.h"
#include "platform/base/errors.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/dbi.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/server_database.h"
#include "platform/engine/sql.h"
#include "platform/engine/table.h"

namespace durabilitytest {

// Fields not set here, NR among them, stay as blank() leaves them; declarant() reads NR back from
// the cursor after the insert. AANGEVER is fixed at "B", and closing_workstation() overwrites it.
engine::Record line(const engine::Cursor& c, int64_t id, const std::string& text, double amount) {
  engine::Record r = engine::Record::blank(c.schema_ptr());
  r.set(c.schema().require_field("ID"), id);
  r.set(c.schema().require_field("OMSCHRIJVING"), text);
  r.set(c.schema().require_field("BEDRAG"), amount);
  r.set(c.schema().require_field("AANGEVER"), "B");
  return r;
}

int declarant(const std::string& dir, int64_t id, int rounds) {
  auto db = engine::Database::open_location(dir);
  auto table = db->open_table("Verliezen");
  auto lines = table->open_cursor();
  // A second cursor on the same table, ordered by the index, so that counting a range does not
  // move the cursor used for editing.
  auto own = table->open_cursor("Index_Verliezen");
  const int nr = lines->schema().require_field("NR");
  const int amount = lines->schema().require_field("BEDRAG");
  std::vector<int64_t> numbers;
  for (int r = 0; r < rounds; ++r) {
    lines->insert(line(*lines, id, "regel " + std::to_string(r), r));
    // The numbers are kept because the other process inserts too, so a line's NR cannot be worked
    // out from the round.
    numbers.push_back(lines->record().get(nr).as_int());
    if (engine::DbiSaveChanges(lines.get()) != 0) return 3;
    if (!lines->seek(numbers[r / 2])) return 4;
    engine::Record changed = lines->record();
    changed.set(amount, changed.get(amount).as_float() + 1000);
    lines->update(changed);
    if (engine::DbiSaveChanges(lines.get()) != 0) return 5;
    own->set_range(id);
    // After round r this declarant has r + 1 lines, whatever the other process has added under its
    // own ID.
    if (own->count() != static_cast<uint64_t>(r + 1)) return 6;
  }
  return 0;
}

std::string check_declarants(const std::string& dir, int rounds) {
  // Keyed by declarant and text, so the order in which the two processes' lines ended up in the
  // table does not matter.
  std::map<std::pair<int64_t, std::string>, double> found;
  {
    auto cursor = engine::Database::open_location(dir)->open_table("Verliezen")->open_cursor();
    const engine::TableSchema& s = cursor->schema();
    for (bool more = cursor->first(); more; more = cursor->next()) {
      engine::Record r = cursor->record();
      found[{r.get(s.require_field("ID")).as_int(), r.get(s.require_field("OMSCHRIJVING")).as_text()}] =
          r.get(s.require_field("BEDRAG")).as_float();
    }
  }
  if (found.size() != 2u * rounds)
    return std::to_string(found.size()) + " lines, not " + std::to_string(2 * rounds);
  for (int64_t id : {1, 2}) {
    for (int r = 0; r < rounds; ++r) {
      const int changes = (2 * r < rounds) + (2 * r + 1 < rounds);
      auto it = found.find({id, "regel " + std::to_string(r)});
      const std::string which = "declarant " + std::to_string(id) + " line " + std::to_string(r);
      if (it == found.end()) return which + " lost";
      // Exact comparison works because the amounts are whole numbers, which a double holds without
      // rounding.
      if (it->second != r + 1000.0 * changes)
        return which + " holds " + std::to_string(it->second) + ", not " + std::to_string(r + 1000.0 * changes);
    }
  }
  // lossdb check reads table files; a server keeps its own indexes whole.
  if (engine::names_data_source(dir)) return "";
  std::ostringstream out;
  std::vector<std::string> faults = lossdb::check_tables(dir, out);
  return faults.empty() ? std::string() : faults.front();
}

int incrementer(const std::string& dir, int rounds) {
  auto db = engine::Database::open_location(dir);
  auto cursor = db->open_table("Verliezen")->open_cursor();
  const int amount = cursor->schema().require_field("BEDRAG");
  for (int r = 0; r < rounds; ++r) {
    for (;;) {
      if (!cursor->first()) return 4;
      engine::Record line = cursor->record();
      line.set(amount, line.get(amount).as_float() + 1);
      try {
        cursor->update(line);
      } catch (const base::DbError& e) {
        if (e.code() != engine::DBIERR_LOCKED) return 5;
        // Goes back to first() to read the amount again, so the 1 is added to the other process's
        // value instead of overwriting it. The number of retries has no limit.
        continue;
      }
      if (engine::DbiSaveChanges(cursor.get()) != 0) return 3;
      break;
    }
  }
  return 0;
}

int make_shared_line(const std::string& dir) {
  auto db = engine::Database::open_location(dir);
  engine::create_host_tables(*db);
  auto cursor = db->open_table("Verliezen")->open_cursor();
  cursor->insert(line(*cursor, 1, "gedeeld", 0));
  return engine::DbiSaveChanges(cursor.get());
}

// Returns -1 for an empty table, a value that incrementing from 0 cannot reach.
double first_amount(const std::string& dir) {
  auto cursor = engine::Database::open_location(dir)->open_table("Verliezen")->open_cursor();
  if (!cursor->first()) return -1;
  return cursor->record().get(cursor->schema().require_field("BEDRAG")).as_float();
}

int make_shared_total(const std::string& dir) {
  auto db = engine::Database::open_location(dir);
  engine::create_host_tables(*db);
  return engine::sql::prepare(db, "INSERT INTO B_Totalen (ID, VERLIEZEN) VALUES (1, 0), (2, 0)")->execute() == 2 ? 0 : 3;
}

// The increment and the added line are separate statements, so a process killed between them
// leaves the total one ahead of the lines. The report comes after both, so a reported count has
// been reached by each of them.
int sql_incrementer(const std::string& dir, int rounds, int64_t line_id, const std::function<void(int64_t)>& report,
                    int64_t total_id) {
  auto db = engine::Database::open_location(dir);
  auto add = engine::sql::prepare(db, "UPDATE B_Totalen SET VERLIEZEN = VERLIEZEN + 1 WHERE ID = :T");
  add->bind("T", total_id);
  auto append = engine::sql::prepare(
      db, "INSERT INTO Verliezen (ID, OMSCHRIJVING, BEDRAG, AANGEVER) VALUES (:ID, 'regel', 1, '1')");
  append->bind("ID", line_id);
  for (int r = 0; r < rounds; ++r) {
    if (add->execute() != 1) return 3;
    if (line_id != 0 && append->execute() != 1) return 4;
    if (report) report(r + 1);
  }
  return 0;
}

double shared_total(const std::string& dir, int64_t id) {
  auto total = engine::sql::prepare(engine::Database::open_location(dir), "SELECT VERLIEZEN FROM B_Totalen WHERE ID = :ID");
  total->bind("ID", id);
  auto rows = total->query();
  // A missing row or a null total gives -1.
  if (rows.rows.size() != 1 || rows.rows[0][0].is_null()) return -1;
  return rows.rows[0][0].as_float();
}

int64_t lines_of(const std::string& dir, int64_t id) {
  auto count = engine::sql::prepare(engine::Database::open_location(dir), "SELECT COUNT(*) FROM Verliezen WHERE ID = :ID");
  count->bind("ID", id);
  return count->query().rows.at(0).at(0).as_int();
}

int make_lines(const std::string& dir, int lines) {
  auto db = engine::Database::open_location(dir);
  engine::create_host_tables(*db);
  auto cursor = db->open_table("Verliezen")->open_cursor();
  for (int i = 0; i < lines; ++i) cursor->insert(line(*cursor, 1 + i % 50, "regel " + std::to_string(i), i));
  return engine::DbiSaveChanges(cursor.get());
}

namespace {
std::string stop_file(const std::string& dir) { return dir + "/churn.stop"; }
}  // namespace

int churn(const std::string& dir, int rounds) {
  auto db = engine::Database::open_location(dir);
  auto cursor = db->open_table("Verliezen")->open_cursor();
  const int id = cursor->schema().require_field("ID");
  // The stop file is looked for before each round, so if it already exists churn() does nothing
  // and returns 0.
  for (int r = 0; r < rounds && !std::ifstream(stop_file(dir)); ++r) {
    cursor->insert(line(*cursor, 1 + r % 50, "erbij " + std::to_string(r), r));
    if (engine::DbiSaveChanges(cursor.get()) != 0) return 3;
    // A line from the middle moves to another declarant: its index entry moves.
    if (!cursor->first()) return 4;
    // Walks 7 lines further each round, from 0 up to 672 at r = 96, then starts again at 0. It
    // stops early at the end of the table.
    for (int step = 0; step < 7 * (r % 97) && cursor->next(); ++step) {
    }
    engine::Record moved = cursor->record();
    // Keeps the ID within 1 to 50 and always changes it: 1 becomes 19 and 50 becomes 18.
    moved.set(id, 1 + (moved.get(id).as_int() + 17) % 50);
    cursor->update(moved);
    if (engine::DbiSaveChanges(cursor.get()) != 0) return 5;
    if (!cursor->first()) return 6;
    // One line added and one removed per round keeps the table's size steady.
    cursor->remove();
    if (engine::DbiSaveChanges(cursor.get()) != 0) return 7;
  }
  return 0;
}

int check_runs(const std::string& dir, int runs, std::string* first_fault) {
  int faulty = 0;
  for (int i = 0; i < runs; ++i) {
    std::ostringstream out;
    std::vector<std::string> faults;
    try {
      faults = lossdb::check_tables(dir, out);
    } catch (const std::exception& e) {
      // A check that throws counts as a faulty run, and the remaining runs still go on.
      faults.push_back(e.what());
    }
    if (faults.empty()) continue;
    if (faulty++ == 0 && first_fault) *first_fault = faults.front();
  }
  return faulty;
}

int checker(const std::string& dir, int runs) {
  std::string first;
  const int faulty = check_runs(dir, runs, &first);
  // Written whether or not faults were found, since churn() would otherwise run all its rounds.
  // The temporary stream closes at the end of the statement.
  std::ofstream(stop_file(dir)) << "klaar\n";
  if (faulty) std::fprintf(stderr, "%d of %d checks faulty, first: %s\n", faulty, runs, first.c_str());
  return faulty > 100 ? 100 : faulty;
}

int closing_workstation(const std::string& location, int rounds) {
  auto db = engine::Database::open_location(location);
  auto lines = db->open_table("Verliezen")->open_cursor();
  auto totals = engine::sql::prepare(
      db, "UPDATE B_Totalen.db SET VERLIEZEN = (SELECT SUM (Bedrag) FROM \"Verliezen.db\"\n"
          "WHERE AANGEVER = :IDNR AND ID = :IDD) WHERE ID = :IDD");
  totals->bind("IDD", int64_t{1});
  totals->bind("IDNR", "1");
  for (int r = 0; r < rounds; ++r) {
    engine::Record l = line(*lines, 1, "regel", 1);
    // The totals statement sums only lines whose AANGEVER is "1", so the "B" from line() would
    // leave this one out.
    l.set(l.schema().require_field("AANGEVER"), "1");
    lines->insert(l);
    if (engine::DbiSaveChanges(lines.get()) != 0) return 3;
    // Exactly one row must be updated, so the B_Totalen row with ID 1 has to exist beforehand. The
    // sum is taken afresh each time, so it also takes in matching lines from other workstations.
    if (totals->execute() != 1) return 4;
  }
  return 0;
}

}  // namespace durabilitytest
