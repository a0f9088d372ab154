#include "platform/engine/server_cursor.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/engine/dbi.h"
#include "platform/engine/names.h"
#include "platform/engine/server_types.h"

namespace engine {
namespace {

constexpr int kPage = 64;        // rows read ahead by a step forward
// A walk forward that goes on past its pages asks for twice as many rows
// each time, up to this many, so reading a whole table (lossdb copy, check)
// takes few round trips while a window's short walk reads little.
constexpr int kLongestPage = 4096;
constexpr size_t kSeen = 1024;   // rows of a walk kept for going back to them

// What stands for null in a sort key, behind the flag that puts nulls first.
std::string zero_of(FieldType type) {
  switch (type) {
    case FieldType::Alpha: return "";
    case FieldType::Logical: return "false";
    default: return "0";
  }
}

std::string cast(const std::string& type) { return "CAST(? AS " + type + ")"; }

}  // namespace

ServerCursor::ServerCursor(std::shared_ptr<ServerTable> table, const std::string& index_name)
    : table_(std::move(table)), schema_(table_->schema()) {
  choose_index(index_name);
}

// A closing cursor saves what is pending, as a Paradox cursor does.
ServerCursor::~ServerCursor() {
  try {
    table_->database().save(label());
  } catch (...) {
  }
}

void ServerCursor::choose_index(const std::string& index_name) {
  std::vector<int> fields;
  if (index_name.empty()) {
    for (int i = 0; i < schema_->key_fields; ++i) fields.push_back(i);
  } else {
    const IndexDef* found = nullptr;
    for (const IndexDef& ix : schema_->indexes)
      if (same_name(ix.name, index_name)) found = &ix;
    if (!found) throw base::DbError(label() + ": index '" + index_name + "' not found", DBIERR_NOSUCHINDEX);
    for (const auto& f : found->fields) fields.push_back(schema_->require_field(f));
    for (int i = 0; i < schema_->key_fields; ++i) {
      bool listed = false;
      for (int f : fields) listed = listed || f == i;
      if (!listed) fields.push_back(i);
    }
  }
  order_ = fields;
  index_name_ = index_name;
}

void ServerCursor::set_index(const std::string& index_name) {
  choose_index(index_name);
  range_.reset();
  forget_ahead();
}

void ServerCursor::set_range(const Value& key) {
  range_ = key;
  forget_ahead();
  if (!first()) current_.reset();
}

void ServerCursor::clear_range() {
  range_.reset();
  forget_ahead();
}

std::string ServerCursor::param(int field) const { return cast(server_cast_type(schema_->fields[field].type)); }

void ServerCursor::range_condition(std::string& where, std::vector<odbc::Text>& params) const {
  if (!range_) return;
  const FieldDef& f = schema_->fields[order_[0]];
  if (range_->is_null()) {
    where += (where.empty() ? "" : " AND ") + quoted(f.name) + " IS NULL";
  } else {
    where += (where.empty() ? "" : " AND ") + quoted(f.name) + " = " + param(order_[0]);
    params.push_back(value_text(*range_, *schema_, f));
  }
}

void ServerCursor::key_condition(std::string& where, std::vector<odbc::Text>& params, const Record& record) const {
  for (int i = 0; i < schema_->key_fields; ++i) {
    where += (where.empty() ? "" : " AND ") + quoted(schema_->fields[i].name) + " = " + param(i);
    params.push_back(value_text(record.get(i), *schema_, schema_->fields[i]));
  }
}

std::vector<ServerCursor::Row> ServerCursor::rows(Toward toward, int limit, const std::string& extra_condition,
                                                  const std::vector<odbc::Text>& extra_params) {
  std::string where;
  std::vector<odbc::Text> params;
  range_condition(where, params);
  if (!extra_condition.empty()) {
    where += (where.empty() ? "" : " AND ") + extra_condition;
    params.insert(params.end(), extra_params.begin(), extra_params.end());
  }
  // The order's keys: a field of the range is the same in every row, a key
  // field is never null, any other field sorts its nulls first.
  std::vector<std::string> keys, casts;
  std::vector<odbc::Text> at;
  for (size_t p = 0; p < order_.size(); ++p) {
    if (p == 0 && range_) continue;
    const int field = order_[p];
    const FieldDef& f = schema_->fields[field];
    const std::string type = server_cast_type(f.type);
    Value v = current_ ? current_->get(field) : Value();
    if (field < schema_->key_fields) {
      keys.push_back(quoted(f.name));
      casts.push_back(cast(type));
      at.push_back(value_text(v, *schema_, f));
    } else {
      keys.push_back("(" + quoted(f.name) + " IS NOT NULL)");
      casts.push_back(cast("boolean"));
      at.push_back(std::string(v.is_null() ? "false" : "true"));
      keys.push_back("COALESCE(" + quoted(f.name) + ", " + cast(type) + ")");
      casts.push_back(cast(type));
      at.push_back(v.is_null() ? zero_of(f.type) : value_text(v, *schema_, f));
    }
  }
  std::vector<odbc::Text> key_params;  // the zeros inside COALESCE, in the order they stand
  for (size_t p = 0; p < order_.size(); ++p) {
    if (p == 0 && range_) continue;
    if (order_[p] >= schema_->key_fields) key_params.push_back(zero_of(schema_->fields[order_[p]].type));
  }
  const bool from_here = (toward == Toward::After || toward == Toward::Before) && current_;
  std::vector<odbc::Text> all;
  std::string row_keys = "(";
  std::string row_at = "(";
  for (size_t k = 0; k < keys.size(); ++k) {
    row_keys += (k ? ", " : "") + keys[k];
    row_at += (k ? ", " : "") + casts[k];
  }
  row_keys += ")";
  row_at += ")";
  const bool descending = toward == Toward::Before || toward == Toward::End;
  if (from_here && !keys.empty()) {
    where += (where.empty() ? "" : " AND ") + row_keys + (descending ? " < " : " > ") + row_at;
  }
  std::string order;
  for (size_t k = 0; k < keys.size(); ++k) order += (k ? ", " : "") + keys[k] + (descending ? " DESC" : "");
  std::string sql = "SELECT " + table_->select_list() + " FROM " + quoted(table_->server_name());
  // The parameters follow their places in the text: WHERE (range, extra,
  // the position's keys with their zeros), then ORDER BY's zeros.
  all = params;
  if (from_here && !keys.empty()) {
    for (const auto& kp : key_params) all.push_back(kp);
    for (const auto& a : at) all.push_back(a);
  }
  if (!where.empty()) sql += " WHERE " + where;
  if (!order.empty()) {
    sql += " ORDER BY " + order;
    for (const auto& kp : key_params) all.push_back(kp);
  }
  sql += " LIMIT " + std::to_string(limit);
  return run_rows(sql, all);
}

ServerCursor::Row ServerCursor::row_from(odbc::Statement& s) {
  Record r = Record::blank(schema_);
  for (size_t i = 0; i < schema_->fields.size(); ++i) {
    Value v = value_from_text(s.get(static_cast<int>(i)), schema_->fields[i].type);
    if (!v.is_null()) r.set(static_cast<int>(i), v);
  }
  return r;
}

std::vector<ServerCursor::Row> ServerCursor::run_rows(const std::string& sql, const std::vector<odbc::Text>& params) {
  return table_->database().read([&](odbc::Connection& c) {
    odbc::Statement& s = c.statement(sql);
    s.execute(params, label() + ": de tabel kon niet worden gelezen op de server");
    std::vector<Row> out;
    while (s.fetch()) out.push_back(row_from(s));
    s.close();
    return out;
  });
}

void ServerCursor::place(Row row) { current_ = std::move(row); }

bool ServerCursor::first() {
  std::optional<Row> keep = current_;
  current_.reset();
  page_ = kPage;
  std::vector<Row> found = rows(Toward::Start, page_);
  remember(found, true);
  if (found.empty()) {
    current_ = keep;
    return false;
  }
  place(found.front());
  ahead_.assign(found.begin() + 1, found.end());
  ahead_changes_ = table_->changes();
  ahead_complete_ = found.size() < static_cast<size_t>(page_);
  return true;
}

bool ServerCursor::last() {
  std::optional<Row> keep = current_;
  current_.reset();
  std::vector<Row> found = rows(Toward::End, 1);
  remember(found, true);
  forget_ahead();
  ahead_complete_ = false;
  if (found.empty()) {
    current_ = keep;
    return false;
  }
  place(found.front());
  return true;
}

bool ServerCursor::next() {
  if (!current_) return first();
  if (ahead_changes_ == table_->changes() && (!ahead_.empty() || ahead_complete_)) {
    if (ahead_.empty()) return false;
    place(ahead_.front());
    ahead_.pop_front();
    return true;
  }
  // Along the same walk (the page read before was used up) ask for more.
  page_ = ahead_changes_ == table_->changes() && page_ > 0 ? std::min(page_ * 2, kLongestPage) : kPage;
  std::vector<Row> found = rows(Toward::After, page_);
  remember(found, false);
  if (found.empty()) return false;
  place(found.front());
  ahead_.assign(found.begin() + 1, found.end());
  ahead_changes_ = table_->changes();
  ahead_complete_ = found.size() < static_cast<size_t>(page_);
  return true;
}

bool ServerCursor::prior() {
  if (!current_) return last();
  std::vector<Row> found = rows(Toward::Before, 1);
  remember(found, false);
  if (found.empty()) return false;
  forget_ahead();
  ahead_complete_ = false;
  place(found.front());
  return true;
}

bool ServerCursor::seek(const Value& key) {
  if (range_ && !(key == *range_)) return false;
  const FieldDef& f = schema_->fields[order_[0]];
  std::string condition;
  std::vector<odbc::Text> params;
  if (key.is_null()) {
    condition = quoted(f.name) + " IS NULL";
  } else {
    condition = quoted(f.name) + " = " + param(order_[0]);
    params.push_back(value_text(key, *schema_, f));
  }
  std::optional<Row> keep = current_;
  current_.reset();
  std::vector<Row> found = rows(Toward::Start, 1, condition, params);
  remember(found, true);
  forget_ahead();
  ahead_complete_ = false;
  if (found.empty()) {
    current_ = keep;
    return false;
  }
  place(found.front());
  return true;
}

Record ServerCursor::record() const {
  if (!current_) throw base::DbError(label() + ": no current record");
  return *current_;
}

// The key fields' values, each as its text, with a mark for null.
std::string ServerCursor::bookmark() const { return current_ ? bookmark_of(*current_) : std::string(); }

std::string ServerCursor::bookmark_of(const Record& record) const {
  std::string out;
  for (int i = 0; i < schema_->key_fields; ++i) {
    std::optional<std::string> t = value_text(record.get(i), *schema_, schema_->fields[i]);
    out += t ? "v" + *t : std::string("n");
    out += '\x1f';
  }
  return out;
}

void ServerCursor::remember(const std::vector<Row>& rows, bool new_walk) {
  if (new_walk || seen_changes_ != table_->changes() || seen_.size() + rows.size() > kSeen) seen_.clear();
  seen_changes_ = table_->changes();
  for (const Row& r : rows)
    if (seen_.size() < kSeen) seen_.emplace(bookmark_of(r), r);
}

bool ServerCursor::go_to(const std::string& bookmark) {
  if (bookmark.empty()) return false;
  if (seen_changes_ == table_->changes()) {
    auto hit = seen_.find(bookmark);
    if (hit != seen_.end()) {
      forget_ahead();
      ahead_complete_ = false;
      place(hit->second);
      return true;
    }
  }
  std::string where;
  std::vector<odbc::Text> params;
  size_t at = 0;
  for (int i = 0; i < schema_->key_fields; ++i) {
    const size_t end = bookmark.find('\x1f', at);
    if (end == std::string::npos || end == at) return false;
    const std::string part = bookmark.substr(at, end - at);
    at = end + 1;
    const std::string& name = schema_->fields[i].name;
    if (part[0] == 'n') {
      where += (where.empty() ? "" : " AND ") + quoted(name) + " IS NULL";
    } else {
      where += (where.empty() ? "" : " AND ") + quoted(name) + " = " + param(i);
      params.push_back(part.substr(1));
    }
  }
  std::vector<Row> found = run_rows(
      "SELECT " + table_->select_list() + " FROM " + quoted(table_->server_name()) + " WHERE " + where, params);
  if (found.empty()) return false;
  forget_ahead();
  ahead_complete_ = false;
  place(found.front());
  return true;
}

uint64_t ServerCursor::count() {
  std::string where;
  std::vector<odbc::Text> params;
  range_condition(where, params);
  const std::string sql =
      "SELECT count(*) FROM " + quoted(table_->server_name()) + (where.empty() ? "" : " WHERE " + where);
  return table_->database().read([&](odbc::Connection& c) {
    odbc::Statement& s = c.statement(sql);
    s.execute(params, label() + ": de regels konden niet worden geteld op de server");
    uint64_t n = 0;
    if (s.fetch()) n = static_cast<uint64_t>(value_from_text(s.get(0), FieldType::Long).as_int());
    s.close();
    return n;
  });
}

void ServerCursor::insert(const Record& record) {
  std::string columns, values;
  std::vector<odbc::Text> params;
  bool numbered = false;  // an autoincrement number given, not drawn
  for (size_t i = 0; i < schema_->fields.size(); ++i) {
    const FieldDef& f = schema_->fields[i];
    const Value v = record.get(static_cast<int>(i));
    if (f.type == FieldType::AutoInc && v.is_null()) continue;
    numbered = numbered || f.type == FieldType::AutoInc;
    columns += (columns.empty() ? "" : ", ") + quoted(f.name);
    values += (values.empty() ? "" : ", ") + param(static_cast<int>(i));
    params.push_back(value_text(v, *schema_, f));
  }
  const std::string table = quoted(table_->server_name());
  const std::string sql = "INSERT INTO " + table +
                          (columns.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + values + ")") +
                          " RETURNING " + table_->select_list();
  Row added = table_->database().change([&](odbc::Connection& c) {
    odbc::Statement& s = c.statement(sql);
    s.execute(params, label() + ": de regel kon niet worden toegevoegd op de server");
    if (!s.fetch()) throw base::DbError(label() + ": the server returned no new record");
    Row row = row_from(s);
    s.close();
    if (numbered) {
      // Numbers drawn later come after the one given.
      for (const FieldDef& f : schema_->fields) {
        if (f.type != FieldType::AutoInc) continue;
        odbc::Statement& next = c.statement("SELECT setval(pg_get_serial_sequence(CAST(? AS text), CAST(? AS text)), "
                                            "(SELECT max(" + quoted(f.name) + ") FROM " + table + "))");
        next.execute({table, f.name}, label() + ": de nummering kon niet worden bijgewerkt op de server");
        next.close();
      }
    }
    return row;
  });
  table_->changed();
  forget_ahead();
  ahead_complete_ = false;
  place(std::move(added));
}

void ServerCursor::update(const Record& record) {
  if (!current_) throw base::DbError(label() + ": no current record to change");
  std::string set, where;
  std::vector<odbc::Text> set_params, where_params;
  for (size_t i = 0; i < schema_->fields.size(); ++i) {
    const FieldDef& f = schema_->fields[i];
    const Value now = record.get(static_cast<int>(i));
    const Value was = current_->get(static_cast<int>(i));
    if (now == was) continue;
    set += (set.empty() ? "" : ", ") + quoted(f.name) + " = " + param(static_cast<int>(i));
    set_params.push_back(value_text(now, *schema_, f));
    // Changed only where it still holds what was read here.
    std::string old = param(static_cast<int>(i));
    if (f.type == FieldType::Money) old = "ROUND(" + old + ", 4)";
    where += " AND " + quoted(f.name) + " IS NOT DISTINCT FROM " + old;
    where_params.push_back(value_text(was, *schema_, f));
  }
  if (set.empty()) return;
  std::string key;
  std::vector<odbc::Text> key_params;
  key_condition(key, key_params, *current_);
  const std::string sql = "UPDATE " + quoted(table_->server_name()) + " SET " + set + " WHERE " + key + where +
                          " RETURNING " + table_->select_list();
  std::vector<odbc::Text> params = set_params;
  params.insert(params.end(), key_params.begin(), key_params.end());
  params.insert(params.end(), where_params.begin(), where_params.end());
  std::optional<Row> changed = table_->database().change([&](odbc::Connection& c) -> std::optional<Row> {
    odbc::Statement& s = c.statement(sql);
    s.execute(params, label() + ": de regel kon niet worden gewijzigd op de server");
    if (!s.fetch()) {
      s.close();
      return std::nullopt;
    }
    Row row = row_from(s);
    s.close();
    return row;
  });
  if (!changed)
    throw base::DbError(label() + ": the record was changed or removed by another user meanwhile; read it again",
                        DBIERR_LOCKED);
  table_->changed();
  forget_ahead();
  ahead_complete_ = false;
  place(std::move(*changed));
}

void ServerCursor::remove() {
  if (!current_) throw base::DbError(label() + ": no current record to remove");
  std::string key;
  std::vector<odbc::Text> params;
  key_condition(key, params, *current_);
  const std::string sql = "DELETE FROM " + quoted(table_->server_name()) + " WHERE " + key;
  const int64_t removed = table_->database().change([&](odbc::Connection& c) {
    odbc::Statement& s = c.statement(sql);
    s.execute(params, label() + ": de regel kon niet worden verwijderd op de server");
    return s.rows_changed();
  });
  if (removed == 0)
    throw base::DbError(label() + ": the record was removed by another user meanwhile", DBIERR_LOCKED);
  table_->changed();
  forget_ahead();
  ahead_complete_ = false;
  // The next row after the removed one's place, else the one before it.
  std::vector<Row> after = rows(Toward::After, 1);
  if (!after.empty()) {
    place(after.front());
    return;
  }
  std::vector<Row> before = rows(Toward::Before, 1);
  if (!before.empty()) {
    place(before.front());
    return;
  }
  current_.reset();
}

int ServerCursor::save_changes() {
  try {
    table_->database().save(label());
    return DBIERR_NONE;
  } catch (const base::DbError& e) {
    return e.code() == DBIERR_NONE ? DBIERR_WRITEERR : e.code();
  }
}

}  // namespace engine
