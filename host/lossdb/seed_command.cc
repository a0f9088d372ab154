#include <memory>

#include "host/lossdb/commands.h"
#include "host/lossdb/location.h"
#include "host/lossdb/sample_data.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/table.h"

namespace lossdb {
namespace {

// Changes are buffered by the engine until saved; saving in batches keeps a
// million-line seed within modest memory.
constexpr int64_t kSaveEvery = 20000;

// Writes records into one table through a cursor, saving in batches.
class TableWriter {
 public:
  explicit TableWriter(std::shared_ptr<engine::Table> table)
      : table_(std::move(table)), cursor_(table_->open_cursor()) {}

  int field(const std::string& name) const {
    int i = table_->schema()->field_index(name);
    if (i < 0) throw CommandError(table_->name() + " has no field " + name);
    return i;
  }
  engine::Record blank() const { return engine::Record::blank(table_->schema()); }

  // Inserts the record and returns it as stored (autoincrement filled in).
  engine::Record insert(const engine::Record& record) {
    cursor_->insert(record);
    if (++pending_ >= kSaveEvery) save();
    return cursor_->record();
  }
  void append(const engine::Record& record) {
    cursor_->insert(record);
    if (++pending_ >= kSaveEvery) save();
  }

  void save() {
    int code = cursor_->save_changes();
    if (code != 0) {
      throw CommandError("saving " + table_->name() + " failed with engine error " + std::to_string(code));
    }
    pending_ = 0;
  }

 private:
  std::shared_ptr<engine::Table> table_;
  std::unique_ptr<engine::Cursor> cursor_;
  int64_t pending_ = 0;
};

// Opens (or creates) every host table and makes sure all of them are empty
// before anything is written.
std::vector<std::shared_ptr<engine::Table>> open_empty_tables(const std::string& dir) {
  make_directory(dir);
  auto db = open_database(dir);
  for (const engine::HostTable& t : engine::host_table_schemas()) {
    if (!db->table_exists(t.name)) continue;
    auto cursor = db->open_table(t.name)->open_cursor();
    if (cursor->count() != 0) {
      throw CommandError(t.name + " in " + dir + " already holds records; seed fills new or empty tables");
    }
  }
  std::vector<std::shared_ptr<engine::Table>> tables;
  for (const engine::HostTable& t : engine::host_table_schemas()) {
    if (!db->table_exists(t.name)) db->create_table(t.name, t.schema);
    tables.push_back(db->open_table(t.name));
  }
  return tables;
}

std::vector<int64_t> write_people(TableWriter& out, const std::vector<SamplePerson>& people) {
  const int id = out.field("ID");
  const int corresp = out.field("CORRESP_NAAM");
  const int partner_name = out.field("P_NAAM");
  const int partner = out.field("FISCAAL_PARTNER");
  std::vector<int64_t> ids;
  ids.reserve(people.size());
  for (const SamplePerson& p : people) {
    engine::Record r = out.blank();
    r.set(corresp, engine::Value(p.corresp_naam));
    if (!p.p_naam.empty()) r.set(partner_name, engine::Value(p.p_naam));
    r.set(partner, engine::Value(p.fiscal_partner ? "J" : "N"));
    ids.push_back(out.insert(r).get(id).as_int());
  }
  out.save();
  return ids;
}

void write_lines(TableWriter& out, SampleGenerator& generator, const std::vector<int64_t>& ids, SampleTotals& totals) {
  const int id = out.field("ID");
  const int description = out.field("OMSCHRIJVING");
  const int amount = out.field("BEDRAG");
  const int declarant = out.field("AANGEVER");
  SampleLine line;
  while (generator.next_line(&line)) {
    engine::Record r = out.blank();
    r.set(id, engine::Value(ids[static_cast<size_t>(line.person)]));
    r.set(description, engine::Value(line.omschrijving));
    r.set(amount, engine::Value(static_cast<double>(line.amount_units) / 10000.0));
    r.set(declarant, engine::Value(line.declarant == 2 ? "2" : "1"));
    out.append(r);
    totals.add(line);
  }
  out.save();
}

// One totals row per person (for declarant 2 only those with a fiscal
// partner); VERLIEZEN stays empty where the declarant has no lines.
int64_t write_totals(TableWriter& out, int declarant, const std::vector<SamplePerson>& people,
                     const std::vector<int64_t>& ids, const SampleTotals& totals) {
  const int id = out.field("ID");
  const int verliezen = out.field("VERLIEZEN");
  int64_t rows = 0;
  for (size_t i = 0; i < people.size(); ++i) {
    if (declarant == 2 && !people[i].fiscal_partner) continue;
    engine::Record r = out.blank();
    r.set(id, engine::Value(ids[i]));
    int64_t person = static_cast<int64_t>(i);
    if (totals.has_lines(person, declarant)) {
      r.set(verliezen, engine::Value(static_cast<double>(totals.sum_units(person, declarant)) / 10000.0));
    }
    out.append(r);
    ++rows;
  }
  out.save();
  return rows;
}

}  // namespace

SeedSummary seed_tables(const std::string& dir, const SeedOptions& options) {
  auto tables = open_empty_tables(dir);
  SampleGenerator generator(options.seed, options.people, options.lines);
  SampleTotals totals(options.people);
  SeedSummary summary;

  TableWriter people(tables[0]);
  std::vector<int64_t> ids = write_people(people, generator.people());
  summary.people = static_cast<int64_t>(ids.size());

  TableWriter lines(tables[1]);
  write_lines(lines, generator, ids, totals);
  summary.lines = generator.line_count();

  TableWriter b_totalen(tables[2]);
  summary.b_totals = write_totals(b_totalen, 1, generator.people(), ids, totals);
  TableWriter p_totalen(tables[3]);
  summary.p_totals = write_totals(p_totalen, 2, generator.people(), ids, totals);
  return summary;
}

}  // namespace lossdb
