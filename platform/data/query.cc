#include "platform/data/query.h"

#include <algorithm>

#include "platform/base/component.h"
#include "platform/base/errors.h"
#include "platform/data/session.h"
#include "platform/engine/sql.h"

namespace data {

using engine::Record;
using engine::Value;

namespace {

bool name_char(char c, bool first) {
  bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  return letter || (!first && c >= '0' && c <= '9');
}

// The names written :NAME in a statement, outside quoted text, in order of
// first occurrence, each once.
std::vector<std::string> parameter_names(const std::string& text) {
  std::vector<std::string> names;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ':' && i + 1 < text.size() && name_char(text[i + 1], true)) {
      size_t j = i + 1;
      while (j < text.size() && name_char(text[j], false)) ++j;
      std::string name = text.substr(i + 1, j - i - 1);
      bool seen = std::any_of(names.begin(), names.end(),
                              [&](const std::string& n) { return base::same_name(n, name); });
      if (!seen) names.push_back(name);
      i = j - 1;
    }
  }
  return names;
}

// The field kind a result column is read as, from the first value it holds.
engine::FieldDef column_def(const std::string& name, const std::vector<std::vector<Value>>& rows, size_t col) {
  engine::FieldDef def;
  def.name = name;
  def.type = engine::FieldType::Alpha;
  def.size = 1;
  for (const auto& row : rows) {
    const Value& v = row[col];
    if (v.is_null()) continue;
    if (v.is_int()) { def.type = engine::FieldType::Long; def.size = 4; }
    else if (v.is_float()) { def.type = engine::FieldType::Number; def.size = 8; }
    else if (v.is_bool()) { def.type = engine::FieldType::Logical; def.size = 1; }
    else if (v.is_raw()) { def.type = engine::FieldType::Bytes; def.size = static_cast<int>(v.as_raw().size()); }
    break;
  }
  if (def.type == engine::FieldType::Alpha)
    for (const auto& row : rows)
      if (row[col].is_text()) def.size = std::max(def.size, static_cast<int>(row[col].as_text().size()));
  if (def.type == engine::FieldType::Alpha && def.size > 255) def.size = 255;
  if (def.type == engine::FieldType::Bytes && def.size < 1) def.size = 1;
  return def;
}

}  // namespace

Query::Query(base::Component* owner, const std::string& name) : DataSet(owner, name) {
  sql_.on_change = [this] { text_changed(); };
}

Query::~Query() { close_for_destruction(); }

void Query::set_database_name(const std::string& alias) {
  if (alias == database_name_) return;
  ensure_closed("DatabaseName");
  database_name_ = alias;
}

void Query::text_changed() {
  params_stale_ = true;
  // Emptied: the values go at once, whatever text comes after.
  if (sql_.count() == 0) params_.clear();
}

void Query::rebuild_params() {
  if (!params_stale_) return;
  std::string text = sql_.text();
  if (text != scanned_text_) {
    scanned_names_ = parameter_names(text);
    scanned_text_ = std::move(text);
  }
  std::vector<Param> next;
  for (const std::string& name : scanned_names_) {
    auto old = std::find_if(params_.begin(), params_.end(),
                            [&](const Param& p) { return base::same_name(p.name(), name); });
    next.push_back(old != params_.end() ? *old : Param(name));
  }
  params_ = std::move(next);
  params_stale_ = false;
}

std::vector<Param>& Query::params() {
  rebuild_params();
  return params_;
}

Param& Query::param_by_name(const std::string& name) {
  rebuild_params();
  for (Param& p : params_)
    if (base::same_name(p.name(), name)) return p;
  throw base::DbError(display_name() + ": parameter '" + name + "' niet gevonden");
}

// The statement is parsed once for its text and database and kept for the
// next execution (a program runs the same statement again and again); the
// engine looks its tables and fields up at each execution.
engine::sql::Statement& Query::statement() {
  std::shared_ptr<engine::Database> db = open_database(database_name_);
  rebuild_params();
  const std::string& text = scanned_text_;  // the text as it is now
  if (!statement_ || statement_db_ != db || statement_text_ != text) {
    statement_.reset();
    statement_ = engine::sql::prepare(db, text);
    statement_db_ = std::move(db);
    statement_text_ = text;
  }
  for (const Param& p : params_) {
    if (!p.bound()) throw base::DbError(display_name() + ": geen waarde voor parameter '" + p.name() + "'");
    statement_->bind(p.name(), p.value());
  }
  return *statement_;
}

int64_t Query::exec_sql() {
  rows_affected_ = statement().execute();
  return rows_affected_;
}

std::shared_ptr<const engine::TableSchema> Query::do_open() {
  engine::sql::ResultSet rs = statement().query();
  auto schema = std::make_shared<engine::TableSchema>();
  for (size_t c = 0; c < rs.columns.size(); ++c) schema->fields.push_back(column_def(rs.columns[c], rs.rows, c));
  rows_.clear();
  for (const auto& values : rs.rows) {
    Record r = Record::blank(schema);
    for (size_t c = 0; c < values.size() && c < schema->fields.size(); ++c)
      if (!values[c].is_null()) r.set(static_cast<int>(c), values[c]);
    rows_.push_back(std::move(r));
  }
  schema_ = schema;
  pos_ = -1;
  return schema;
}

void Query::do_close() {
  rows_.clear();
  schema_.reset();
  pos_ = -1;
}

bool Query::do_first() {
  if (rows_.empty()) return false;
  pos_ = 0;
  return true;
}

bool Query::do_last() {
  if (rows_.empty()) return false;
  pos_ = static_cast<int>(rows_.size()) - 1;
  return true;
}

bool Query::do_next() {
  if (pos_ < 0 || pos_ + 1 >= static_cast<int>(rows_.size())) return false;
  ++pos_;
  return true;
}

bool Query::do_prior() {
  if (pos_ <= 0) return false;
  --pos_;
  return true;
}

bool Query::do_on_row() const { return pos_ >= 0 && pos_ < static_cast<int>(rows_.size()); }
const Record& Query::do_current() const { return rows_.at(pos_); }
std::string Query::do_bookmark() const { return do_on_row() ? std::to_string(pos_) : std::string(); }

bool Query::do_go_to(const std::string& bookmark) {
  int p = bookmark.empty() ? -1 : std::atoi(bookmark.c_str());
  if (p < 0 || p >= static_cast<int>(rows_.size())) return false;
  pos_ = p;
  return true;
}

std::vector<std::string> Query::do_visible_bookmarks() {
  std::vector<std::string> out;
  for (size_t i = 0; i < rows_.size(); ++i) out.push_back(std::to_string(i));
  return out;
}

// A query result is read-only; can_modify() stops every change before these.
void Query::do_insert(const Record&) { throw base::DbError(display_name() + " is alleen-lezen"); }
void Query::do_update(const Record&) { throw base::DbError(display_name() + " is alleen-lezen"); }
void Query::do_remove() { throw base::DbError(display_name() + " is alleen-lezen"); }

}  // namespace data
