// The statements of sql.h: parsed once, bound and run on every execution.
#include <cmath>
#include <map>

#include "platform/base/errors.h"
#include "platform/engine/database.h"
#include "platform/engine/sql.h"
#include "platform/engine/sql/binder.h"
#include "platform/engine/sql/executor.h"
#include "platform/engine/sql/parser.h"
#include "platform/engine/server_database.h"
#include "platform/engine/server_table.h"
#include "platform/engine/server_types.h"
#include "platform/engine/sql/server_sql.h"

namespace engine::sql {
namespace {

// Resolves the statement's tables through the executor and remembers where
// it put them: a statement kept for its next execution must not keep its
// tables open in between, so they are let go of once it ran.
// The list of tables is the statement's, kept from run to run.
class TablesOfOneRun : public Catalog {
 public:
  TablesOfOneRun(Executor& resolver, std::vector<ast::TableRef*>& bound) : resolver_(resolver), bound_(bound) {
    bound_.clear();
  }
  ~TablesOfOneRun() override {
    for (ast::TableRef* ref : bound_) ref->table.reset();
    bound_.clear();
  }
  void resolve(ast::TableRef& ref) override {
    bound_.push_back(&ref);
    resolver_.resolve(ref);
  }
  // A table of the binding that holds: its name was checked when it was bound.
  void open_again(ast::TableRef& ref) {
    bound_.push_back(&ref);
    resolver_.open(ref);
  }

 private:
  Executor& resolver_;
  std::vector<ast::TableRef*>& bound_;
};

// Remembers the tables the binder resolves, in the order it does.
class RecordingCatalog : public Catalog {
 public:
  RecordingCatalog(Catalog& resolver, std::vector<ast::TableRef*>& refs) : resolver_(resolver), refs_(refs) {}
  void resolve(ast::TableRef& ref) override {
    resolver_.resolve(ref);
    refs_.push_back(&ref);
  }

 private:
  Catalog& resolver_;
  std::vector<ast::TableRef*>& refs_;
};

class LocalStatement : public Statement {
 public:
  LocalStatement(std::shared_ptr<Database> db, const std::string& text) : db_(std::move(db)), parsed_(parse(text)) {
    for (const auto& p : parsed_->parameters) upper_parameters_.push_back(to_upper(p));
  }

  void bind(const std::string& name, const Value& value) override {
    const std::string* key = known_key(name);
    if (!key) throw base::DbError("Parameter '" + shown_name(name) + "' komt niet voor in de opdracht");
    // NaN is equal to nothing, itself included; a statement bound to it
    // could only select or store nonsense.
    if (value.is_float() && std::isnan(value.as_float()))
      throw base::DbError("Parameter '" + shown_name(name) + "' is geen getal (NaN)");
    values_[*key] = from_param(value);
  }

  std::vector<std::string> parameter_names() const override { return parsed_->parameters; }

  int64_t execute() override {
    if (parsed_->kind == ast::Statement::Kind::Select)
      throw base::DbError("Een SELECT levert rijen op en wordt niet als wijziging uitgevoerd");
    Executor executor(*db_);
    TablesOfOneRun tables(executor, run_tables_);
    bind_for_run(tables);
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
    TablesOfOneRun tables(executor, run_tables_);
    bind_for_run(tables);
    return executor.select(*parsed_->select);
  }

  // The parse and the values bound, for a statement that runs it elsewhere.
  ast::Statement& statement() { return *parsed_; }
  const ParameterValues& values() const { return values_; }

 private:
  // A statement run again binds in full only when its last binding no
  // longer holds: the first time, when a table's fields or indexes are no
  // longer the ones bound (the table closed, changed and opened again) and
  // when a parameter's value is of another kind (the kinds decide every
  // check and the meaning of the statement). Otherwise its tables are only
  // looked up again (which holds them open for the run and checks that their
  // files are there) and the parameters' values put in their places.
  void bind_for_run(TablesOfOneRun& tables) {
    if (binding_holds(tables)) {
      for (size_t i = 0; i < parsed_->parameter_uses.size(); ++i) parsed_->parameter_uses[i]->value = *use_values_[i];
      return;
    }
    bound_ = false;
    std::vector<ast::TableRef*> refs;
    RecordingCatalog recording(tables, refs);
    bind_statement(*parsed_, recording, values_);
    bound_tables_.clear();
    for (ast::TableRef* ref : refs) bound_tables_.push_back({ref, ref->table, ref->schema});
    // A bound value stays in its place in values_ (bind() only overwrites).
    use_values_.clear();
    for (const ast::Expr* e : parsed_->parameter_uses) use_values_.push_back(&values_.at(to_upper(e->name)));
    bound_kinds_.clear();
    for (const auto& entry : values_) bound_kinds_.push_back(entry.second.kind);
    bound_ = true;
  }

  // The parameter's key in values_ (its name in capitals), or null for a
  // name the statement does not have. A name bound as it is written in the
  // statement is found without making its capitals.
  const std::string* known_key(const std::string& name) const {
    const size_t skip = name.size() > 1 && name[0] == ':' ? 1 : 0;
    for (size_t i = 0; i < parsed_->parameters.size(); ++i)
      if (name.compare(skip, std::string::npos, parsed_->parameters[i]) == 0) return &upper_parameters_[i];
    const std::string upper = to_upper(name.substr(skip));
    for (const auto& p : upper_parameters_)
      if (p == upper) return &p;
    return nullptr;
  }

  bool binding_holds(TablesOfOneRun& tables) {
    if (!bound_ || parsed_->bound_to_values || values_.size() != bound_kinds_.size()) return false;
    size_t i = 0;
    for (const auto& entry : values_)
      if (entry.second.kind != bound_kinds_[i++]) return false;
    try {
      for (BoundTable& t : bound_tables_) {
        tables.open_again(*t.ref);
        if (t.ref->table == t.table.lock() && t.ref->schema == t.schema) continue;
        // Closed and opened again (a new call): the binding still holds
        // when the table has exactly the fields and indexes it had.
        if (!t.ref->schema || !same_layout(*t.ref->schema, *t.schema)) return false;
        t.table = t.ref->table;
        t.schema = t.ref->schema;
      }
    } catch (const base::DbError&) {
      return false;  // binding in full says what is wrong, as the first time
    }
    return true;
  }

  // Everything a binding takes from a table's schema: its name (messages
  // name it), its fields in their order and its indexes.
  static bool same_layout(const TableSchema& a, const TableSchema& b) {
    if (a.table_name != b.table_name || a.key_fields != b.key_fields || a.fields.size() != b.fields.size() ||
        a.indexes.size() != b.indexes.size())
      return false;
    for (size_t i = 0; i < a.fields.size(); ++i)
      if (a.fields[i].name != b.fields[i].name || a.fields[i].type != b.fields[i].type ||
          a.fields[i].size != b.fields[i].size)
        return false;
    for (size_t i = 0; i < a.indexes.size(); ++i)
      if (a.indexes[i].name != b.indexes[i].name || a.indexes[i].fields != b.indexes[i].fields ||
          a.indexes[i].case_sensitive != b.indexes[i].case_sensitive)
        return false;
    return true;
  }

  struct BoundTable {
    ast::TableRef* ref;
    std::weak_ptr<Table> table;  // expired once the table was closed
    std::shared_ptr<const TableSchema> schema;
  };
  bool bound_ = false;
  std::vector<BoundTable> bound_tables_;
  std::vector<const Datum*> use_values_;  // the value each parameter use takes
  std::vector<Kind> bound_kinds_;         // of values_, in its order
  std::vector<ast::TableRef*> run_tables_;  // the tables held open for the run under way

  std::shared_ptr<Database> db_;
  std::unique_ptr<ast::Statement> parsed_;
  std::vector<std::string> upper_parameters_;  // the names in capitals, as values_ keys them
  ParameterValues values_;
};

// The same statements on a database server: parsed and bound here as for the
// tables in a directory (the same messages for the same mistakes), then run
// there as one statement inside a transaction. A changing statement first
// locks the rows it will change, and so reads them after every other
// workstation's change of them has been committed: statements of several
// workstations come out as if they ran one after the other.
class ServerStatement : public Statement {
 public:
  ServerStatement(std::shared_ptr<ServerDatabase> db, const std::string& text)
      : db_(std::move(db)), local_(db_, text), parsed_(&local_.statement()) {}

  void bind(const std::string& name, const Value& value) override { local_.bind(name, value); }

  std::vector<std::string> parameter_names() const override { return parsed_->parameters; }

  int64_t execute() override {
    if (parsed_->kind == ast::Statement::Kind::Select)
      throw base::DbError("Een SELECT levert rijen op en wordt niet als wijziging uitgevoerd");
    Executor executor(*db_);
    bind_statement(*parsed_, executor, local_.values());
    const ServerText lock = server_lock_text(*parsed_);
    const ServerText text = server_text(*parsed_);
    // "B_Totalen.db: ...": the message names the table, as the engine's do.
    const std::string context =
        changed_table()->name() + ": de opdracht kon niet worden uitgevoerd op de databaseserver";
    const int64_t changed = db_->change([&](odbc::Connection& c) {
      if (!lock.sql.empty()) {
        odbc::Statement& s = c.statement(lock.sql);
        s.execute(lock.params, context);
        s.close();
      }
      odbc::Statement& s = c.statement(text.sql);
      s.execute(text.params, context);
      return s.rows_changed();
    });
    db_->save(changed_table()->name());
    // Rows this process read ahead of the table are not used after the change.
    if (auto* table = dynamic_cast<ServerTable*>(changed_table().get())) table->changed();
    return changed;
  }

  ResultSet query() override {
    if (parsed_->kind != ast::Statement::Kind::Select)
      throw base::DbError("Alleen een SELECT levert rijen op");
    Executor executor(*db_);
    bind_statement(*parsed_, executor, local_.values());
    const ServerText text = server_text(*parsed_);
    const ast::Select& select = *parsed_->select;
    std::vector<FieldType> kinds;
    if (select.star) {
      for (const auto& f : select.from.schema->fields) kinds.push_back(f.type);
    } else {
      for (const auto& item : select.items) kinds.push_back(type_for(item.expr->kind));
    }
    ResultSet out;
    out.columns = select.column_names;
    out.rows = db_->read([&](odbc::Connection& c) {
      odbc::Statement& s = c.statement(text.sql);
      s.execute(text.params,
                select.from.table->name() + ": de opdracht kon niet worden uitgevoerd op de databaseserver");
      std::vector<std::vector<Value>> rows;
      while (s.fetch()) {
        std::vector<Value> row;
        for (size_t i = 0; i < kinds.size(); ++i) row.push_back(value_from_text(s.get(static_cast<int>(i)), kinds[i]));
        rows.push_back(std::move(row));
      }
      s.close();
      return rows;
    });
    return out;
  }

 private:
  const std::shared_ptr<Table>& changed_table() const {
    switch (parsed_->kind) {
      case ast::Statement::Kind::Update: return parsed_->update->table.table;
      case ast::Statement::Kind::Insert: return parsed_->insert->table.table;
      default: return parsed_->remove->table.table;
    }
  }

  static FieldType type_for(Kind kind) {
    switch (kind) {
      case Kind::Int: return FieldType::Long;
      case Kind::Float:
      case Kind::Money: return FieldType::Number;
      case Kind::Bool: return FieldType::Logical;
      default: return FieldType::Alpha;
    }
  }

  std::shared_ptr<ServerDatabase> db_;
  // Parses the text and checks names and values as the local statements do;
  // its parse and values are the ones run on the server.
  LocalStatement local_;
  ast::Statement* parsed_;
};

}  // namespace

std::unique_ptr<Statement> prepare(std::shared_ptr<Database> db, const std::string& text) {
  if (!db) throw base::DbError("Geen database geopend voor de SQL-opdracht");
  if (auto server = std::dynamic_pointer_cast<ServerDatabase>(db))
    return std::make_unique<ServerStatement>(std::move(server), text);
  return std::make_unique<LocalStatement>(std::move(db), text);
}

}  // namespace engine::sql
