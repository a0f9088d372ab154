#pragma once
// Small schemas and a catalog for testing the parts of local SQL that need no
// table files: binding, evaluation and the choice of index.
#include <map>
#include <memory>
#include <string>

#include "platform/base/errors.h"
#include "platform/engine/sql/binder.h"
#include "platform/engine/sql/parser.h"

namespace engine::sql::testing {

// Loss lines keyed on an autoincrement NR, with a secondary index on ID, and
// totals likewise, as the host keeps them (see platform/engine/host_tables.h,
// which these tests cannot link).
inline std::shared_ptr<const TableSchema> loss_schema() {
  auto s = std::make_shared<TableSchema>();
  s->fields = {{"NR", FieldType::AutoInc, 4},
               {"ID", FieldType::Long, 4},
               {"OMSCHRIJVING", FieldType::Alpha, 70},
               {"BEDRAG", FieldType::Money, 8},
               {"AANGEVER", FieldType::Alpha, 1}};
  s->key_fields = 1;
  s->indexes = {{"Index_Verliezen", {"ID"}, true}};
  return s;
}

inline std::shared_ptr<const TableSchema> totals_schema() {
  auto s = std::make_shared<TableSchema>();
  s->fields = {{"NR", FieldType::AutoInc, 4}, {"ID", FieldType::Long, 4}, {"VERLIEZEN", FieldType::Money, 8}};
  s->key_fields = 1;
  s->indexes = {{"Index_Totalen", {"ID"}, true}};
  return s;
}

// Knows "Verliezen" and "B_Totalen", with or without ".db", in any case.
class SchemaCatalog : public Catalog {
 public:
  void resolve(ast::TableRef& ref) override {
    std::string n = to_upper(ref.name);
    if (n.size() > 3 && n.substr(n.size() - 3) == ".DB") n.resize(n.size() - 3);
    if (n == "VERLIEZEN")
      ref.schema = loss_schema();
    else if (n == "B_TOTALEN")
      ref.schema = totals_schema();
    else
      throw base::DbError("Tabel '" + ref.name + "' bestaat niet");
  }
};

// Parses and binds; the message of the first error, or "" when all went well.
inline std::string bind_error(const std::string& text, const ParameterValues& params = {}) {
  try {
    auto st = parse(text);
    SchemaCatalog catalog;
    bind_statement(*st, catalog, params);
    return "";
  } catch (const base::DbError& e) {
    return e.what();
  }
}

inline std::unique_ptr<ast::Statement> bound(const std::string& text, const ParameterValues& params = {}) {
  auto st = parse(text);
  SchemaCatalog catalog;
  bind_statement(*st, catalog, params);
  return st;
}

}  // namespace engine::sql::testing
