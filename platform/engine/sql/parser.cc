#include "platform/engine/sql/parser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "platform/base/errors.h"
#include "platform/engine/sql/name_case.h"
#include "platform/engine/sql/tokenizer.h"

namespace engine::sql {
namespace {

using ast::Expr;
using ast::Op;

const char* const kReserved[] = {"SELECT", "FROM",   "WHERE", "GROUP", "BY",    "ORDER", "HAVING",
                                 "ASC",    "DESC",   "UPDATE", "SET",  "INSERT", "INTO", "VALUES",
                                 "DELETE", "AND",    "OR",    "NOT",   "IS",    "NULL",  "AS",
                                 "DISTINCT", "BETWEEN", "IN",   "LIKE"};

bool is_reserved(const Token& t) {
  return std::any_of(std::begin(kReserved), std::end(kReserved), [&](const char* k) { return t.is_keyword(k); });
}

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text), tokens_(tokenize(text)) {}

  std::unique_ptr<ast::Statement> statement() {
    auto st = std::make_unique<ast::Statement>();
    if (peek().is_keyword("SELECT")) {
      st->kind = ast::Statement::Kind::Select;
      st->select = select();
    } else if (peek().is_keyword("UPDATE")) {
      st->kind = ast::Statement::Kind::Update;
      st->update = update();
    } else if (peek().is_keyword("INSERT")) {
      st->kind = ast::Statement::Kind::Insert;
      st->insert = insert();
    } else if (peek().is_keyword("DELETE")) {
      st->kind = ast::Statement::Kind::Delete;
      st->remove = remove();
    } else {
      fail("SELECT, UPDATE, INSERT of DELETE");
    }
    accept_symbol(";");
    if (peek().kind != TokenKind::End) fail("einde van de opdracht");
    st->parameters = std::move(parameters_);
    return st;
  }

 private:
  const Token& peek(size_t ahead = 0) const { return tokens_[std::min(at_ + ahead, tokens_.size() - 1)]; }
  const Token& next() {
    const Token& t = peek();
    if (at_ < tokens_.size() - 1) ++at_;
    return t;
  }

  [[noreturn]] void fail(const std::string& expected) {
    const Token& t = peek();
    throw base::DbError("Syntaxfout bij " + t.shown() + " op " + describe(t.pos) + ": " + expected + " verwacht");
  }

  bool accept_keyword(const char* k) {
    if (!peek().is_keyword(k)) return false;
    next();
    return true;
  }
  void expect_keyword(const char* k) {
    if (!accept_keyword(k)) fail(k);
  }
  bool accept_symbol(const char* s) {
    if (!peek().is_symbol(s)) return false;
    next();
    return true;
  }
  void expect_symbol(const char* s) {
    if (!accept_symbol(s)) fail(std::string("'") + s + "'");
  }

  bool at_name() const {
    const Token& t = peek();
    return t.kind == TokenKind::QuotedName || (t.kind == TokenKind::Word && !is_reserved(t));
  }

  std::string name(const char* what) {
    if (!at_name()) fail(what);
    return next().text;
  }

  // A table: name, name.db, or "any name", then an optional correlation name.
  ast::TableRef table_ref(bool allow_alias) {
    ast::TableRef ref;
    ref.pos = peek().pos;
    ref.name = name("tabelnaam");
    if (peek().is_symbol(".") && peek(1).kind == TokenKind::Word) {
      next();
      ref.name += "." + next().text;
    }
    if (allow_alias) {
      if (accept_keyword("AS")) {
        ref.alias = name("correlatienaam");
      } else if (at_name()) {
        ref.alias = next().text;
      }
    }
    return ref;
  }

  std::unique_ptr<ast::Select> select() {
    auto s = std::make_unique<ast::Select>();
    s->pos = peek().pos;
    expect_keyword("SELECT");
    s->distinct = accept_keyword("DISTINCT");
    if (accept_symbol("*")) {
      s->star = true;
    } else {
      do {
        s->items.push_back(select_item());
      } while (accept_symbol(","));
    }
    expect_keyword("FROM");
    s->from = table_ref(true);
    if (accept_keyword("WHERE")) s->where = expression();
    if (accept_keyword("GROUP")) {
      expect_keyword("BY");
      do {
        s->group_by.push_back(expression());
      } while (accept_symbol(","));
    }
    if (accept_keyword("HAVING")) s->having = expression();
    if (accept_keyword("ORDER")) {
      expect_keyword("BY");
      do {
        ast::OrderItem item;
        item.pos = peek().pos;
        item.expr = expression();
        if (accept_keyword("DESC"))
          item.descending = true;
        else
          accept_keyword("ASC");
        s->order_by.push_back(std::move(item));
      } while (accept_symbol(","));
    }
    return s;
  }

  ast::SelectItem select_item() {
    ast::SelectItem item;
    size_t start = peek().pos.offset;
    item.expr = expression();
    item.text = text_.substr(start, tokens_[at_ - 1].end - start);
    if (accept_keyword("AS")) {
      item.alias = name("kolomnaam");
    } else if (at_name()) {
      item.alias = next().text;
    }
    return item;
  }

  std::unique_ptr<ast::Update> update() {
    auto u = std::make_unique<ast::Update>();
    expect_keyword("UPDATE");
    u->table = table_ref(true);
    expect_keyword("SET");
    do {
      ast::Assignment a;
      a.pos = peek().pos;
      a.field_name = field_name();
      expect_symbol("=");
      a.value = expression();
      u->assignments.push_back(std::move(a));
    } while (accept_symbol(","));
    if (accept_keyword("WHERE")) u->where = expression();
    return u;
  }

  // A field being assigned; a table qualifier in front of it is allowed.
  std::string field_name() {
    std::string n = name("veldnaam");
    if (accept_symbol(".")) n = name("veldnaam");
    return n;
  }

  std::unique_ptr<ast::Insert> insert() {
    auto ins = std::make_unique<ast::Insert>();
    expect_keyword("INSERT");
    expect_keyword("INTO");
    ins->table = table_ref(false);
    if (accept_symbol("(")) {
      do {
        ins->column_pos.push_back(peek().pos);
        ins->column_names.push_back(name("veldnaam"));
      } while (accept_symbol(","));
      expect_symbol(")");
    }
    expect_keyword("VALUES");
    do {
      expect_symbol("(");
      std::vector<std::unique_ptr<Expr>> row;
      do {
        row.push_back(expression());
      } while (accept_symbol(","));
      expect_symbol(")");
      ins->rows.push_back(std::move(row));
    } while (accept_symbol(","));
    return ins;
  }

  std::unique_ptr<ast::Delete> remove() {
    auto d = std::make_unique<ast::Delete>();
    expect_keyword("DELETE");
    expect_keyword("FROM");
    d->table = table_ref(true);
    if (accept_keyword("WHERE")) d->where = expression();
    return d;
  }

  // Expressions, from the loosest binding operator to the tightest.

  // Nesting is bounded so that a pathological text cannot exhaust the stack.
  struct Nesting {
    explicit Nesting(Parser& p) : parser(p) {
      if (++parser.depth_ > kMaxNesting) parser.fail("minder diep geneste haakjes of operatoren");
    }
    ~Nesting() { --parser.depth_; }
    Parser& parser;
  };
  static constexpr int kMaxNesting = 200;

  // Long chains such as 1+1+1+.. grow a tree as deep as the chain without any
  // nesting; their height is bounded too, since binding and evaluation walk
  // the tree recursively.
  static constexpr int kMaxHeight = 400;

  static int select_height(const ast::Select& s) {
    int h = 0;
    auto take = [&h](const std::unique_ptr<Expr>& e) {
      if (e) h = std::max(h, e->height);
    };
    for (const auto& item : s.items) take(item.expr);
    take(s.where);
    for (const auto& g : s.group_by) take(g);
    take(s.having);
    for (const auto& o : s.order_by) take(o.expr);
    return h;
  }

  std::unique_ptr<Expr> grown(std::unique_ptr<Expr> e) {
    int h = e->subquery ? select_height(*e->subquery) : 0;
    for (const auto& a : e->args) h = std::max(h, a->height);
    e->height = h + 1;
    if (e->height > kMaxHeight) fail("een kortere uitdrukking");
    return e;
  }

  std::unique_ptr<Expr> expression() {
    Nesting guard(*this);
    return disjunction();
  }

  std::unique_ptr<Expr> binary(Op op, const Position& pos, std::unique_ptr<Expr> l, std::unique_ptr<Expr> r) {
    auto e = std::make_unique<Expr>();
    e->op = op;
    e->pos = pos;
    e->args.push_back(std::move(l));
    e->args.push_back(std::move(r));
    return grown(std::move(e));
  }

  std::unique_ptr<Expr> disjunction() {
    auto left = conjunction();
    while (peek().is_keyword("OR")) {
      Position pos = next().pos;
      left = binary(Op::Or, pos, std::move(left), conjunction());
    }
    return left;
  }

  std::unique_ptr<Expr> conjunction() {
    auto left = negation();
    while (peek().is_keyword("AND")) {
      Position pos = next().pos;
      left = binary(Op::And, pos, std::move(left), negation());
    }
    return left;
  }

  std::unique_ptr<Expr> negation() {
    Nesting guard(*this);
    if (peek().is_keyword("NOT")) {
      auto e = std::make_unique<Expr>();
      e->op = Op::Not;
      e->pos = next().pos;
      e->args.push_back(negation());
      return grown(std::move(e));
    }
    return comparison();
  }

  std::unique_ptr<Expr> comparison() {
    auto left = additive();
    static const struct {
      const char* symbol;
      Op op;
    } ops[] = {{"=", Op::Eq}, {"<>", Op::Ne}, {"!=", Op::Ne}, {"<", Op::Lt},
               {"<=", Op::Le}, {">", Op::Gt},  {">=", Op::Ge}};
    for (const auto& o : ops) {
      if (peek().is_symbol(o.symbol)) {
        Position pos = next().pos;
        return binary(o.op, pos, std::move(left), additive());
      }
    }
    if (peek().is_keyword("BETWEEN") || peek().is_keyword("IN") || peek().is_keyword("LIKE") ||
        (peek().is_keyword("NOT") &&
         (peek(1).is_keyword("BETWEEN") || peek(1).is_keyword("IN") || peek(1).is_keyword("LIKE")))) {
      return range_test(std::move(left));
    }
    if (peek().is_keyword("IS")) {
      auto e = std::make_unique<Expr>();
      e->pos = next().pos;
      e->op = accept_keyword("NOT") ? Op::IsNotNull : Op::IsNull;
      expect_keyword("NULL");
      e->args.push_back(std::move(left));
      return grown(std::move(e));
    }
    return left;
  }

  // value [NOT] BETWEEN low AND high, value [NOT] IN (a, b, ..), value [NOT] LIKE pattern
  std::unique_ptr<Expr> range_test(std::unique_ptr<Expr> value) {
    Position not_pos = peek().pos;
    bool negated = accept_keyword("NOT");
    auto e = std::make_unique<Expr>();
    e->pos = peek().pos;
    e->args.push_back(std::move(value));
    if (accept_keyword("BETWEEN")) {
      e->op = Op::Between;
      e->args.push_back(additive());
      expect_keyword("AND");
      e->args.push_back(additive());
    } else if (accept_keyword("IN")) {
      e->op = Op::In;
      expect_symbol("(");
      do {
        e->args.push_back(additive());
      } while (accept_symbol(","));
      expect_symbol(")");
    } else {
      expect_keyword("LIKE");
      e->op = Op::Like;
      e->args.push_back(additive());
    }
    if (!negated) return grown(std::move(e));
    auto n = std::make_unique<Expr>();
    n->op = Op::Not;
    n->pos = not_pos;
    n->args.push_back(std::move(e));
    return grown(std::move(n));
  }

  std::unique_ptr<Expr> additive() {
    auto left = multiplicative();
    for (;;) {
      if (peek().is_symbol("+")) {
        Position pos = next().pos;
        left = binary(Op::Add, pos, std::move(left), multiplicative());
      } else if (peek().is_symbol("-")) {
        Position pos = next().pos;
        left = binary(Op::Sub, pos, std::move(left), multiplicative());
      } else {
        return left;
      }
    }
  }

  std::unique_ptr<Expr> multiplicative() {
    auto left = unary();
    for (;;) {
      if (peek().is_symbol("*")) {
        Position pos = next().pos;
        left = binary(Op::Mul, pos, std::move(left), unary());
      } else if (peek().is_symbol("/")) {
        Position pos = next().pos;
        left = binary(Op::Div, pos, std::move(left), unary());
      } else {
        return left;
      }
    }
  }

  std::unique_ptr<Expr> unary() {
    Nesting guard(*this);
    if (peek().is_symbol("-")) {
      auto e = std::make_unique<Expr>();
      e->op = Op::Negate;
      e->pos = next().pos;
      e->args.push_back(unary());
      return grown(std::move(e));
    }
    if (accept_symbol("+")) return unary();
    return primary();
  }

  std::unique_ptr<Expr> literal(Datum value, const Position& pos) {
    auto e = std::make_unique<Expr>();
    e->op = Op::Literal;
    e->pos = pos;
    e->value = std::move(value);
    return e;
  }

  std::unique_ptr<Expr> primary() {
    const Token& t = peek();
    switch (t.kind) {
      case TokenKind::Integer: {
        errno = 0;
        long long v = std::strtoll(t.text.c_str(), nullptr, 10);
        if (errno == ERANGE) fail("een kleiner getal");
        next();
        return literal(Datum::integer(v), t.pos);
      }
      case TokenKind::Decimal:
        next();
        return literal(Datum::number(std::strtod(t.text.c_str(), nullptr)), t.pos);
      case TokenKind::String:
        next();
        return literal(Datum::text(t.text), t.pos);
      case TokenKind::Parameter: {
        auto e = std::make_unique<Expr>();
        e->op = Op::Parameter;
        e->pos = t.pos;
        e->name = t.text;
        note_parameter(t.text);
        next();
        return e;
      }
      default: break;
    }
    if (t.is_keyword("NULL")) {
      next();
      return literal(Datum::null(), t.pos);
    }
    if (t.is_symbol("(")) {
      next();
      if (peek().is_keyword("SELECT")) {
        auto e = std::make_unique<Expr>();
        e->op = Op::Subquery;
        e->pos = peek().pos;
        e->subquery = select();
        expect_symbol(")");
        return grown(std::move(e));
      }
      auto e = expression();
      expect_symbol(")");
      return e;
    }
    if (t.kind == TokenKind::Word && peek(1).is_symbol("(")) {
      static const struct {
        const char* word;
        ast::AggregateFn fn;
      } fns[] = {{"SUM", ast::AggregateFn::Sum},
                 {"COUNT", ast::AggregateFn::Count},
                 {"MIN", ast::AggregateFn::Min},
                 {"MAX", ast::AggregateFn::Max},
                 {"AVG", ast::AggregateFn::Avg}};
      for (const auto& f : fns)
        if (t.is_keyword(f.word)) return aggregate(f.fn);
    }
    if (at_name()) return column();
    fail("een waarde, veldnaam of '('");
  }

  std::unique_ptr<Expr> aggregate(ast::AggregateFn fn) {
    auto e = std::make_unique<Expr>();
    e->op = Op::Aggregate;
    e->fn = fn;
    e->pos = next().pos;
    expect_symbol("(");
    e->distinct = accept_keyword("DISTINCT");
    if (fn == ast::AggregateFn::Count && !e->distinct && accept_symbol("*")) {
      e->count_star = true;
    } else {
      e->args.push_back(expression());
    }
    expect_symbol(")");
    return grown(std::move(e));
  }

  // field, table.field, table.db.field, "table".field, alias.field
  std::unique_ptr<Expr> column() {
    auto e = std::make_unique<Expr>();
    e->op = Op::Column;
    e->pos = peek().pos;
    e->name = next().text;
    if (peek().is_symbol(".")) {
      next();
      std::string second = name("veldnaam");
      if (peek().is_symbol(".") && to_upper(second) == "DB") {
        next();
        e->qualifier = e->name + "." + second;
        e->name = name("veldnaam");
      } else {
        e->qualifier = e->name;
        e->name = second;
      }
    }
    return e;
  }

  void note_parameter(const std::string& n) {
    if (seen_parameters_.insert(to_upper(n)).second) parameters_.push_back(n);
  }

  const std::string& text_;
  std::vector<Token> tokens_;
  size_t at_ = 0;
  int depth_ = 0;
  std::vector<std::string> parameters_;
  std::set<std::string> seen_parameters_;  // in capitals
};

}  // namespace

std::unique_ptr<ast::Statement> parse(const std::string& text) { return Parser(text).statement(); }

}  // namespace engine::sql
