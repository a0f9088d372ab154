#include "platform/engine/server_bulk_insert.h"

#include "platform/base/errors.h"
#include "platform/engine/server_types.h"

namespace engine {
namespace {

// Values in one INSERT: a few thousand keep a statement small for the
// server's parser and the round trips few (PostgreSQL takes at most 65 535).
constexpr size_t kValuesPerInsert = 4000;

}  // namespace

ServerBulkInsert::ServerBulkInsert(ServerTable& table, int rows_per_insert)
    : table_(table), schema_(table.schema()) {
  const size_t fields = schema_->fields.empty() ? 1 : schema_->fields.size();
  rows_per_insert_ = rows_per_insert > 0 ? static_cast<size_t>(rows_per_insert) : kValuesPerInsert / fields;
  if (rows_per_insert_ == 0) rows_per_insert_ = 1;
}

std::string ServerBulkInsert::insert_sql(size_t rows) const {
  std::string columns, row;
  for (const FieldDef& f : schema_->fields) {
    columns += (columns.empty() ? "" : ", ") + quoted(f.name);
    row += std::string(row.empty() ? "(" : ", ") + "CAST(? AS " + server_cast_type(f.type) + ")";
  }
  row += ")";
  std::string sql = "INSERT INTO " + quoted(table_.server_name()) + " (" + columns + ") VALUES ";
  sql.reserve(sql.size() + rows * (row.size() + 2));
  for (size_t i = 0; i < rows; ++i) sql += (i ? ", " : "") + row;
  return sql;
}

void ServerBulkInsert::add(const Record& record) {
  std::vector<odbc::Text> params;
  params.reserve(schema_->fields.size());
  for (size_t i = 0; i < schema_->fields.size(); ++i) {
    const FieldDef& f = schema_->fields[i];
    const Value v = record.get(static_cast<int>(i));
    if (f.type == FieldType::AutoInc && v.is_null())
      throw base::DbError(table_.name() + ": regel " + std::to_string(rows() + 1) + " heeft geen " + f.name +
                          "; bij het overzetten houdt elke regel zijn eigen nummer");
    params.push_back(value_text(v, *schema_, f));
  }
  queued_.push_back(std::move(params));
  if (queued_.size() >= rows_per_insert_) send();
}

void ServerBulkInsert::send() {
  if (queued_.empty()) return;
  const std::string sql = insert_sql(queued_.size());
  std::vector<odbc::Text> params;
  params.reserve(queued_.size() * schema_->fields.size());
  for (auto& row : queued_)
    for (auto& p : row) params.push_back(std::move(p));
  const std::string context = table_.name() + ": de regels " + std::to_string(sent_ + 1) + " tot en met " +
                              std::to_string(sent_ + static_cast<int64_t>(queued_.size())) +
                              " konden niet worden toegevoegd op de server";
  try {
    table_.database().change([&](odbc::Connection& c) {
      c.statement(sql).execute(params, context);
      return 0;
    });
  } catch (const base::DbError& e) {
    // The server itself failed (gone, not answering, its time-out): no row is to blame.
    if (e.code() == DBIERR_SERVER) throw;
    // The parameters were moved away; take them back for the search.
    size_t k = 0;
    for (auto& row : queued_)
      for (auto& p : row) p = std::move(params[k++]);
    name_refused_row(e);
  }
  sent_ += static_cast<int64_t>(queued_.size());
  queued_.clear();
  table_.changed();
}

std::string ServerBulkInsert::row_label(size_t queued_index) const {
  std::string key;
  for (int i = 0; i < schema_->key_fields; ++i) {
    const odbc::Text& v = queued_[queued_index][static_cast<size_t>(i)];
    key += (key.empty() ? "" : ", ") + schema_->fields[static_cast<size_t>(i)].name + " " + v.value_or("leeg");
  }
  return "regel " + std::to_string(sent_ + static_cast<int64_t>(queued_index) + 1) + " (" + key + ")";
}

[[noreturn]] void ServerBulkInsert::name_refused_row(const base::DbError& batch_error) {
  const std::string sql = insert_sql(1);
  for (size_t i = 0; i < queued_.size(); ++i) {
    // Each one in a savepoint, so the rows before it stay for the next.
    table_.database().change([&](odbc::Connection& c) {
      c.statement(sql).execute(queued_[i], table_.name() + ": " + row_label(i) +
                                               " kon niet worden toegevoegd op de server");
      return 0;
    });
  }
  // Every row went in alone: the batch failed for another reason.
  throw batch_error;
}

void ServerBulkInsert::finish() {
  send();
  const std::string table = quoted(table_.server_name());
  for (const FieldDef& f : schema_->fields) {
    if (f.type != FieldType::AutoInc) continue;
    table_.database().change([&](odbc::Connection& c) {
      odbc::Statement& s = c.statement("SELECT setval(pg_get_serial_sequence(CAST(? AS text), CAST(? AS text)), "
                                       "(SELECT max(" + quoted(f.name) + ") FROM " + table + "))");
      s.execute({table, f.name}, table_.name() + ": de nummering kon niet worden bijgewerkt op de server");
      s.close();
      return 0;
    });
  }
}

}  // namespace engine
