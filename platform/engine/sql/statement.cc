// The statements of sql.h: parsed once, bound and run on every execution.
#include <cmath>
#include <map>

#include "platform/base/errors.h"
#include "platform/engine/database.h"
#include "platform/engine/sql.h"
#include "platform/engine/sql/binder.h"
#include "platform/engine/sql/executor.h"
#include "platform/engine/sql/parser.h"

namespace engine::sql {
namespace {

// Resolves the statement's tables through the executor and remembers where
// it put them: a statement kept for its next execution must not keep its
// tables open in between, so they are let go of once it ran.
class TablesOfOneRun : public Catalog {
 public:
  explicit TablesOfOneRun(Catalog& resolver) : resolver_(resolver) {}
  ~TablesOfOneRun() override {
    for (ast::TableRef* ref : bound_) ref->table.reset();
  }
  void resolve(ast::TableRef& ref) override {
    bound_.push_back(&ref);
    resolver_.resolve(ref);
  }

 private:
  Catalog& resolver_;
  std::vector<ast::TableRef*> bound_;
};

class LocalStatement : public Statement {
 public:
  LocalStatement(std::shared_ptr<Database> db, const std::string& text) : db_(std::move(db)), parsed_(parse(text)) {}

  void bind(const std::string& name, const Value& value) override {
    std::string key = to_upper(name.size() > 1 && name[0] == ':' ? name.substr(1) : name);
    bool known = false;
    for (const auto& p : parsed_->parameters) known = known || to_upper(p) == key;
    if (!known) throw base::DbError("Parameter '" + shown_name(name) + "' komt niet voor in de opdracht");
    // NaN is equal to nothing, itself included; a statement bound to it
    // could only select or store nonsense.
    if (value.is_float() && std::isnan(value.as_float()))
      throw base::DbError("Parameter '" + shown_name(name) + "' is geen getal (NaN)");
    values_[key] = from_param(value);
  }

  std::vector<std::string> parameter_names() const override { return parsed_->parameters; }

  int64_t execute() override {
    if (parsed_->kind == ast::Statement::Kind::Select)
      throw base::DbError("Een SELECT levert rijen op en wordt niet als wijziging uitgevoerd");
    Executor executor(*db_);
    TablesOfOneRun tables(executor);
    bind_statement(*parsed_, tables, values_);
    switch (parsed_->kind) {
      case ast::Statement::Kind::Update: return executor.update(*parsed_->update);
      case ast::Statement::Kind::Insert: return executor.insert(*parsed_->insert);
      case ast::Statement::Kind::Delete: return executor.remove(*parsed_->remove);
      default: return 0;
    }
  }

  ResultSet query() override {
    if (parsed_->kind != ast::Statement::Kind::Select)
      throw base::DbError("Alleen een SELECT levert rijen op");
    Executor executor(*db_);
    TablesOfOneRun tables(executor);
    bind_statement(*parsed_, tables, values_);
    return executor.select(*parsed_->select);
  }

 private:
  std::shared_ptr<Database> db_;
  std::unique_ptr<ast::Statement> parsed_;
  ParameterValues values_;
};

}  // namespace

std::unique_ptr<Statement> prepare(std::shared_ptr<Database> db, const std::string& text) {
  if (!db) throw base::DbError("Geen database geopend voor de SQL-opdracht");
  return std::make_unique<LocalStatement>(std::move(db), text);
}

}  // namespace engine::sql
