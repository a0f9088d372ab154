// lossdb check on a database server: each of the host's four tables is
// there with the host's fields, key and indexes (as the server's catalog
// gives them), walks and searches through its cursors agree with its rows
// (as for a directory), and every stored total equals the sum of its lines,
// which the server adds up itself.
#include <cmath>
#include <map>

#include "host/lossdb/commands.h"
#include "host/lossdb/location.h"
#include "host/lossdb/value_text.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/names.h"
#include "platform/engine/sql.h"
#include "platform/engine/table.h"

namespace lossdb {
namespace {

std::string type_name(engine::FieldType t) {
  switch (t) {
    case engine::FieldType::Alpha: return "alpha";
    case engine::FieldType::Long: return "long integer";
    case engine::FieldType::Money: return "money";
    case engine::FieldType::AutoInc: return "autoincrement";
    default: return "type " + std::to_string(static_cast<int>(t));
  }
}

// The server's table against the host's definition of it.
void check_structure(const engine::TableSchema& have, const engine::HostTable& host, std::vector<std::string>& faults) {
  const engine::TableSchema& want = host.schema;
  for (const engine::FieldDef& f : want.fields) {
    int at = have.field_index(f.name);
    if (at < 0) {
      faults.push_back(host.name + ": field " + f.name + " is missing on the server");
      continue;
    }
    const engine::FieldDef& h = have.fields[at];
    if (h.type != f.type || (f.type == engine::FieldType::Alpha && h.size != f.size)) {
      faults.push_back(host.name + ": field " + f.name + " is " + type_name(h.type) +
                       (h.type == engine::FieldType::Alpha ? " " + std::to_string(h.size) : "") + " on the server, not " +
                       type_name(f.type) + (f.type == engine::FieldType::Alpha ? " " + std::to_string(f.size) : ""));
    }
  }
  bool key_same = have.key_fields == want.key_fields;
  for (int i = 0; key_same && i < want.key_fields; ++i)
    key_same = engine::upper_name(have.fields[i].name) == engine::upper_name(want.fields[i].name);
  if (!key_same) faults.push_back(host.name + ": the primary key on the server is not " + want.fields[0].name);
  for (const engine::IndexDef& ix : want.indexes) {
    const engine::IndexDef* found = nullptr;
    for (const engine::IndexDef& h : have.indexes)
      if (engine::upper_name(h.name) == engine::upper_name(ix.name)) found = &h;
    if (!found) {
      faults.push_back(host.name + ": index " + ix.name + " is missing on the server");
    } else if (found->fields.empty() || engine::upper_name(found->fields[0]) != engine::upper_name(ix.fields[0])) {
      faults.push_back(host.name + ": index " + ix.name + " on the server is not on " + ix.fields[0]);
    }
  }
}

// Money as ten-thousandths, the way the tables keep it.
int64_t units(const engine::Value& v) {
  if (v.is_int()) return v.as_int() * 10000;
  return static_cast<int64_t>(std::llround(v.as_float() * 10000.0));
}

// Each ID's stored total in TABLE against the sum of its lines of AANGEVER,
// both from the server.
void check_totals(const std::shared_ptr<engine::Database>& db, const std::string& table, const std::string& aangever,
                  std::vector<std::string>& faults) {
  auto sums = engine::sql::prepare(db, "SELECT ID, SUM(BEDRAG) FROM Verliezen WHERE AANGEVER = :A GROUP BY ID");
  sums->bind("A", engine::Value(aangever));
  std::map<int64_t, int64_t> lines;
  for (const auto& row : sums->query().rows)
    if (!row[0].is_null()) lines[row[0].as_int()] = row[1].is_null() ? 0 : units(row[1]);
  auto totals = engine::sql::prepare(db, "SELECT ID, VERLIEZEN FROM " + table);
  std::map<int64_t, int> seen;
  for (const auto& row : totals->query().rows) {
    if (row[0].is_null()) {
      faults.push_back(table + ".db: a row without ID");
      continue;
    }
    int64_t id = row[0].as_int();
    if (++seen[id] == 2) faults.push_back(table + ".db: ID " + std::to_string(id) + " has more than one row");
    auto it = lines.find(id);
    int64_t sum = it == lines.end() ? 0 : it->second;
    bool stored = !row[1].is_null();
    if ((stored ? units(row[1]) : 0) != sum || (!stored && it != lines.end())) {
      faults.push_back(table + ".db: ID " + std::to_string(id) + " holds " + (stored ? money_text(units(row[1])) : "nothing") +
                       ", its lines (AANGEVER " + aangever + ") add up to " + money_text(sum) +
                       " (the next call for this belastingplichtige stores it again)");
    }
  }
  for (const auto& [id, sum] : lines) {
    if (!seen.count(id) && sum != 0)
      faults.push_back(table + ".db: ID " + std::to_string(id) + " has lines adding up to " + money_text(sum) +
                       " but no row");
  }
}

}  // namespace

std::vector<std::string> check_server_tables(const std::string& location, std::ostream& out) {
  std::vector<std::string> faults;
  auto db = open_database(location);
  bool all_there = true;
  for (const engine::HostTable& host : engine::host_table_schemas()) {
    if (!db->table_exists(host.name)) {
      faults.push_back(host.name + ": missing on the server");
      all_there = false;
      continue;
    }
    size_t before = faults.size();
    check_structure(*db->open_table(host.name)->schema(), host, faults);
    if (faults.size() == before) check_table(*db, host.name, faults, out);
    else out << host.name << ": FAULTY\n";
  }
  if (all_there) {
    size_t before = faults.size();
    try {
      check_totals(db, "B_Totalen", "1", faults);
      check_totals(db, "P_Totalen", "2", faults);
    } catch (const std::exception& e) {
      faults.push_back(std::string("the totals could not be compared with the lines: ") + e.what());
    }
    out << "totals: " << (faults.size() == before ? "every total equals its lines" : "FAULTY") << '\n';
  }
  return faults;
}

}  // namespace lossdb
