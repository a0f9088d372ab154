#include "platform/engine/sql/executor.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/base/errors.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/record.h"
#include "platform/engine/sql/row_filter.h"
#include "platform/engine/table.h"

namespace engine::sql {
namespace {

[[noreturn]] void fail(const std::string& message) { throw base::DbError(message); }

struct RowLess {
  bool operator()(const Row& a, const Row& b) const {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      int c = order(a[i], b[i]);
      if (c != 0) return c < 0;
    }
    return a.size() < b.size();
  }
};

// A table name names a file in the database's own directory and nothing else.
void check_table_name(const ast::TableRef& ref) {
  const std::string& n = ref.name;
  if (n.find_first_of("/\\:") != std::string::npos || n.find("..") != std::string::npos)
    fail("Tabelnaam '" + shown_name(n) + "' mag geen map of station bevatten (" + describe(ref.pos) + ")");
}

// The value the index is searched with, or false when no row can hold it.
bool range_key(const Datum& key, const FieldDef& field, Value* out) {
  if (key.is_null()) return false;
  if (field_kind(field.type) == Kind::Text) {
    if (key.kind != Kind::Text || key.s.empty() || static_cast<int>(key.s.size()) > field.size) return false;
    *out = Value(key.s);
    return true;
  }
  if (key.kind != Kind::Int) return false;
  int64_t limit = field.type == FieldType::Short ? 32767 : 2147483647;
  if (key.i < -limit || key.i > limit) return false;
  *out = Value(key.i);
  return true;
}

void save(Cursor& cursor, const ast::TableRef& ref) {
  int rc = cursor.save_changes();
  if (rc == 0) return;
  // The engine's own message and code, which name the table and the step
  // that failed and tell a full disk from other failures.
  const std::string why = cursor.last_save_error();
  if (!why.empty()) throw base::DbError(why, rc);
  fail("Wijzigingen in tabel '" + ref.name + "' konden niet worden opgeslagen (foutcode " + std::to_string(rc) + ")");
}

void store(Record& record, int field, const Datum& value) {
  const FieldDef& f = record.schema().fields[field];
  if (f.type == FieldType::AutoInc && !value.is_null())
    fail("Veld '" + f.name + "' is een autonummer en krijgt vanzelf een waarde");
  record.set(field, to_field(value, f));
}

// A statement that fails while writing takes back the rows it already wrote,
// so that it changes all or nothing. Putting them back is done as well as it
// can be; the error that stopped the statement is the one reported.
void undo(const std::function<void()>& put_back, Cursor& writer) {
  try {
    put_back();
    writer.save_changes();
  } catch (const std::exception&) {
  }
}

}  // namespace

void Executor::resolve(ast::TableRef& ref) {
  check_table_name(ref);
  open(ref);
}

void Executor::open(ast::TableRef& ref) {
  try {
    ref.table = db_.open_table(ref.name);
  } catch (const base::DbError&) {
    // Looking in the directory only after a failure keeps the common path to one search.
    if (!db_.table_exists(ref.name))
      fail("Tabel '" + shown_name(ref.name) + "' bestaat niet (" + describe(ref.pos) + ")");
    throw;
  }
  ref.schema = ref.table->schema();
}

template <class Visit>
void Executor::scan(const ast::TableRef& ref, const ast::AccessPath& path, const ast::Expr* where, Env& env,
                    const Visit& visit) {
  const TableSchema& schema = *ref.schema;
  Table::View view(*ref.table);  // the lock file once for the whole walk
  std::unique_ptr<Cursor> cursor = ref.table->open_cursor(path.use_range ? path.index_name : "");
  const int depth = static_cast<int>(env.rows.size()) - 1;
  if (path.use_range) {
    env.rows.back() = nullptr;  // the key refers to no field of this table
    Value key;
    if (!range_key(evaluate(*path.key, env), schema.fields[path.field], &key)) return;
    cursor->set_range(key);
  }
  RowFilter filter(ref, where, env, depth);
  for (bool ok = cursor->first(); ok; ok = cursor->next()) {
    // Lent by the cursor: valid until its next step, which is all it is used for.
    const Record& record = cursor->current_record();
    if (filter.passes(record.bytes().data())) visit(filter.row(), record, *cursor);
  }
  env.rows.back() = nullptr;
}

Executor::OutputRow Executor::project(const ast::Select& query, const Env& env) {
  OutputRow out;
  if (query.star) {
    out.values = *env.rows.back();
  } else {
    for (const auto& item : query.items) out.values.push_back(evaluate(*item.expr, env));
  }
  for (const auto& o : query.order_by)
    out.sort_keys.push_back(o.column >= 0 ? out.values[o.column] : evaluate(*o.expr, env));
  return out;
}

void Executor::produce_groups(const ast::Select& query, Env& env, std::vector<OutputRow>& out) {
  struct Group {
    Row first;
    std::vector<Accumulator> accumulators;
  };
  auto new_group = [&](const Row& first) {
    Group g{first, {}};
    g.accumulators.reserve(query.aggregates.size());
    for (const ast::Expr* agg : query.aggregates) g.accumulators.emplace_back(*agg);
    return g;
  };
  auto finish = [&](Group& group) {
    std::vector<Datum> results;
    results.reserve(group.accumulators.size());
    for (const auto& acc : group.accumulators) results.push_back(acc.result());
    env.rows.back() = &group.first;
    env.aggregates = &results;
    if (holds(query.having.get(), env)) out.push_back(project(query, env));
    env.aggregates = nullptr;
  };
  if (query.group_by.empty()) {
    // Every row goes to the one group (a SUM over a range): no key to make
    // and look up for each row. Aggregates without GROUP BY give one row,
    // also over no rows at all.
    std::optional<Group> only;
    scan(query.from, query.path, query.where.get(), env, [&](const Row& row, const Record&, Cursor&) {
      if (!only) only.emplace(new_group(row));
      for (auto& acc : only->accumulators) acc.add(env);
    });
    if (!only) only.emplace(new_group(Row(query.from.schema->fields.size())));
    finish(*only);
    env.rows.back() = nullptr;
    return;
  }
  std::map<Row, Group, RowLess> groups;
  scan(query.from, query.path, query.where.get(), env, [&](const Row& row, const Record&, Cursor&) {
    Row key;
    for (const auto& g : query.group_by) key.push_back(evaluate(*g, env));
    auto it = groups.find(key);
    if (it == groups.end()) it = groups.emplace(std::move(key), new_group(row)).first;
    for (auto& acc : it->second.accumulators) acc.add(env);
  });
  for (auto& [key, group] : groups) finish(group);
  env.rows.back() = nullptr;
}

std::vector<Executor::OutputRow> Executor::produce(const ast::Select& query, const Env& outer) {
  Env env = outer;
  env.runner = this;
  env.aggregates = nullptr;
  env.rows.push_back(nullptr);
  std::vector<OutputRow> out;
  if (query.grouped) {
    produce_groups(query, env, out);
  } else {
    scan(query.from, query.path, query.where.get(), env, [&](const Row&, const Record&, Cursor&) {
      if (holds(query.having.get(), env)) out.push_back(project(query, env));
    });
  }
  if (query.distinct) {
    std::set<Row, RowLess> seen;
    std::vector<OutputRow> unique;
    for (auto& r : out)
      if (seen.insert(r.values).second) unique.push_back(std::move(r));
    out = std::move(unique);
  }
  if (!query.order_by.empty()) {
    std::stable_sort(out.begin(), out.end(), [&](const OutputRow& a, const OutputRow& b) {
      for (size_t i = 0; i < query.order_by.size(); ++i) {
        int c = order(a.sort_keys[i], b.sort_keys[i]);
        if (c != 0) return query.order_by[i].descending ? c > 0 : c < 0;
      }
      return false;
    });
  }
  return out;
}

ResultSet Executor::select(const ast::Select& query) {
  ResultSet result;
  result.columns = query.column_names;
  for (const auto& r : produce(query, Env{})) {
    std::vector<Value> values;
    for (const auto& d : r.values) values.push_back(to_result(d));
    result.rows.push_back(std::move(values));
  }
  return result;
}

namespace {

// A subquery that is one aggregate over its rows, as a total is: its value
// is the aggregate's, with nothing to group, filter, sort or project.
bool one_aggregate(const ast::Select& query) {
  return query.grouped && query.group_by.empty() && !query.having && !query.distinct && query.order_by.empty() &&
         !query.star && query.items.size() == 1 && query.aggregates.size() == 1 &&
         query.items[0].expr.get() == query.aggregates[0];
}

}  // namespace

Datum Executor::scalar(const ast::Select& query, const Env& outer) {
  if (one_aggregate(query)) {
    Env env = outer;
    env.runner = this;
    env.aggregates = nullptr;
    env.rows.push_back(nullptr);
    Accumulator total(*query.aggregates[0]);
    scan(query.from, query.path, query.where.get(), env, [&](const Row&, const Record&, Cursor&) { total.add(env); });
    return total.result();
  }
  std::vector<OutputRow> rows = produce(query, outer);
  if (rows.empty()) return Datum::null();
  if (rows.size() > 1)
    fail("Subquery levert meer dan één rij op, waar één waarde nodig is (" + describe(query.pos) + ")");
  return rows[0].values[0];
}

int64_t Executor::update(const ast::Update& u) {
  // The rows are read and their new values computed under the writer lock,
  // so that no other process's save falls in between (it would be lost).
  Table::Change change(*u.table.table);
  Env env;
  env.runner = this;
  env.rows.push_back(nullptr);
  struct Change {
    std::string bookmark;
    Record before, after;
  };
  std::vector<Change> changes;
  // Every row the statement meets counts; a row whose new values are the
  // ones it holds (a total counted again without a new line) is not written.
  int64_t matched = 0;
  scan(u.table, u.path, u.where.get(), env, [&](const Row&, const Record& record, Cursor& cursor) {
    Record changed = record;
    for (const auto& a : u.assignments) store(changed, a.field, evaluate(*a.value, env));
    ++matched;
    if (changed.bytes() != record.bytes()) changes.push_back({cursor.bookmark(), record, std::move(changed)});
  });
  if (changes.empty()) return matched;
  std::unique_ptr<Cursor> writer = u.table.table->open_cursor();
  // Where each written row now stands, to put it back if a later row fails.
  std::vector<std::pair<std::string, const Record*>> written;
  try {
    for (const Change& c : changes) {
      if (!writer->go_to(c.bookmark)) fail("Een rij van tabel '" + u.table.name + "' verdween tijdens het bijwerken");
      writer->update(c.after);
      written.emplace_back(writer->bookmark(), &c.before);
    }
  } catch (const base::DbError&) {
    undo([&] {
      for (auto it = written.rbegin(); it != written.rend(); ++it)
        if (writer->go_to(it->first)) writer->update(*it->second);
    }, *writer);
    throw;
  }
  save(*writer, u.table);
  return matched;
}

int64_t Executor::insert(const ast::Insert& ins) {
  Table::Change change(*ins.table.table);  // values may read the table itself
  Env env;
  env.runner = this;
  std::vector<Record> records;
  for (const auto& row : ins.rows) {
    Record record = Record::blank(ins.table.schema);
    for (size_t c = 0; c < row.size(); ++c) store(record, ins.fields[c], evaluate(*row[c], env));
    records.push_back(std::move(record));
  }
  std::unique_ptr<Cursor> writer = ins.table.table->open_cursor();
  std::vector<std::string> inserted;
  try {
    for (const auto& record : records) {
      writer->insert(record);
      inserted.push_back(writer->bookmark());
    }
  } catch (const base::DbError&) {
    undo([&] {
      for (auto it = inserted.rbegin(); it != inserted.rend(); ++it)
        if (writer->go_to(*it)) writer->remove();
    }, *writer);
    throw;
  }
  save(*writer, ins.table);
  return static_cast<int64_t>(records.size());
}

int64_t Executor::remove(const ast::Delete& d) {
  Table::Change change(*d.table.table);
  Env env;
  env.runner = this;
  env.rows.push_back(nullptr);
  std::vector<std::pair<std::string, Record>> doomed;
  scan(d.table, d.path, d.where.get(), env, [&](const Row&, const Record& record, Cursor& cursor) {
    doomed.emplace_back(cursor.bookmark(), record);
  });
  if (doomed.empty()) return 0;
  std::unique_ptr<Cursor> writer = d.table.table->open_cursor();
  size_t removed = 0;
  try {
    for (; removed < doomed.size(); ++removed) {
      if (!writer->go_to(doomed[removed].first))
        fail("Een rij van tabel '" + d.table.name + "' verdween tijdens het verwijderen");
      writer->remove();
    }
  } catch (const base::DbError&) {
    undo([&] {
      for (size_t i = 0; i < removed; ++i) writer->insert(doomed[i].second);
    }, *writer);
    throw;
  }
  save(*writer, d.table);
  return static_cast<int64_t>(doomed.size());
}

}  // namespace engine::sql
