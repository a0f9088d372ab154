#include "platform/engine/sql/parser.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"

namespace engine::sql {
namespace {

using ast::Op;

TEST(SqlParser, TotalsStatement) {
  auto st = parse(
      "UPDATE B_Totalen.db SET VERLIEZEN = (SELECT SUM (Bedrag) FROM \"Verliezen.db\"\r\n"
      "WHERE AANGEVER = :IDNR AND ID = :IDD) WHERE ID = :IDD");
  ASSERT_EQ(st->kind, ast::Statement::Kind::Update);
  const ast::Update& u = *st->update;
  EXPECT_EQ(u.table.name, "B_Totalen.db");
  ASSERT_EQ(u.assignments.size(), 1u);
  EXPECT_EQ(u.assignments[0].field_name, "VERLIEZEN");
  const ast::Expr& value = *u.assignments[0].value;
  ASSERT_EQ(value.op, Op::Subquery);
  const ast::Select& sub = *value.subquery;
  EXPECT_EQ(sub.from.name, "Verliezen.db");
  ASSERT_EQ(sub.items.size(), 1u);
  EXPECT_EQ(sub.items[0].expr->op, Op::Aggregate);
  EXPECT_EQ(sub.items[0].expr->fn, ast::AggregateFn::Sum);
  EXPECT_EQ(sub.where->op, Op::And);
  EXPECT_EQ(u.where->op, Op::Eq);
  // IDD occurs twice but is one parameter.
  EXPECT_EQ(st->parameters, (std::vector<std::string>{"IDNR", "IDD"}));
}

TEST(SqlParser, ParametersAreOneNameWhateverTheirCase) {
  auto st = parse("DELETE FROM t WHERE a = :Id OR b = :ID OR c = :x");
  EXPECT_EQ(st->parameters, (std::vector<std::string>{"Id", "x"}));
}

TEST(SqlParser, PrecedenceOfOperators) {
  // NOT binds tighter than AND, AND tighter than OR, * tighter than +.
  auto st = parse("SELECT * FROM t WHERE NOT a = 1 AND b = 2 OR c = 1 + 2 * 3");
  const ast::Expr& w = *st->select->where;
  ASSERT_EQ(w.op, Op::Or);
  EXPECT_EQ(w.args[0]->op, Op::And);
  EXPECT_EQ(w.args[0]->args[0]->op, Op::Not);
  const ast::Expr& sum = *w.args[1]->args[1];
  ASSERT_EQ(sum.op, Op::Add);
  EXPECT_EQ(sum.args[1]->op, Op::Mul);
}

TEST(SqlParser, SelectClausesAndNames) {
  auto st = parse(
      "select distinct v.ID, sum(BEDRAG) as Totaal, count(*) from Verliezen.DB v "
      "where v.AANGEVER is not null group by v.ID having count(*) > 1 order by 2 desc, ID;");
  const ast::Select& s = *st->select;
  EXPECT_TRUE(s.distinct);
  EXPECT_EQ(s.from.name, "Verliezen.DB");
  EXPECT_EQ(s.from.alias, "v");
  ASSERT_EQ(s.items.size(), 3u);
  EXPECT_EQ(s.items[0].expr->qualifier, "v");
  EXPECT_EQ(s.items[1].alias, "Totaal");
  EXPECT_EQ(s.items[2].text, "count(*)");
  EXPECT_TRUE(s.items[2].expr->count_star);
  EXPECT_EQ(s.where->op, Op::IsNotNull);
  EXPECT_EQ(s.group_by.size(), 1u);
  ASSERT_TRUE(s.having);
  ASSERT_EQ(s.order_by.size(), 2u);
  EXPECT_TRUE(s.order_by[0].descending);
  EXPECT_FALSE(s.order_by[1].descending);
}

TEST(SqlParser, InsertForms) {
  auto st = parse("INSERT INTO \"Verliezen.db\" (ID, OMSCHRIJVING) VALUES (7, 'a'), (8, NULL)");
  const ast::Insert& ins = *st->insert;
  EXPECT_EQ(ins.column_names, (std::vector<std::string>{"ID", "OMSCHRIJVING"}));
  ASSERT_EQ(ins.rows.size(), 2u);
  EXPECT_TRUE(ins.rows[1][1]->value.is_null());
}

TEST(SqlParser, SyntaxErrorsNameTokenPlaceAndExpectation) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"SELECT * FORM Verliezen", "Syntaxfout bij 'FORM' op regel 1, kolom 10: FROM verwacht"},
      {"SELEC * FROM t", "Syntaxfout bij 'SELEC' op regel 1, kolom 1: SELECT, UPDATE, INSERT of DELETE verwacht"},
      {"", "Syntaxfout bij einde van de opdracht op regel 1, kolom 1: SELECT, UPDATE, INSERT of DELETE verwacht"},
      {"UPDATE t SET a = (SELECT SUM(b) FROM u\nWHERE c = 1 WHERE d = 2",
       "Syntaxfout bij 'WHERE' op regel 2, kolom 13: ')' verwacht"},
      {"UPDATE t SET a = WHERE b = 1", "Syntaxfout bij 'WHERE' op regel 1, kolom 18: een waarde, veldnaam of '(' verwacht"},
      {"SELECT a FROM t WHERE a = 1 1", "Syntaxfout bij '1' op regel 1, kolom 29: einde van de opdracht verwacht"},
      {"DELETE t WHERE a = 1", "Syntaxfout bij 't' op regel 1, kolom 8: FROM verwacht"},
      {"INSERT INTO t VALUES 1", "Syntaxfout bij '1' op regel 1, kolom 22: '(' verwacht"},
      {"SELECT * FROM WHERE", "Syntaxfout bij 'WHERE' op regel 1, kolom 15: tabelnaam verwacht"},
      {"SELECT a FROM t WHERE a IS 1", "Syntaxfout bij '1' op regel 1, kolom 28: NULL verwacht"},
      {"SELECT 99999999999999999999 FROM t", "Syntaxfout bij '99999999999999999999' op regel 1, kolom 8: een kleiner getal verwacht"},
      {"SELECT a FROM t ;;", "Syntaxfout bij ';' op regel 1, kolom 18: einde van de opdracht verwacht"},
  };
  for (const auto& c : cases) {
    try {
      parse(c.text);
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const base::DbError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
}

TEST(SqlParser, DeepNestingIsAnErrorNotACrash) {
  std::string text = "SELECT * FROM t WHERE " + std::string(5000, '(') + "1";
  EXPECT_THROW(parse(text), base::DbError);
  std::string minus = "SELECT ";
  std::string nots = "SELECT * FROM t WHERE ";
  for (int i = 0; i < 5000; ++i) {
    minus += "- ";
    nots += "NOT ";
  }
  EXPECT_THROW(parse(minus + "1 FROM t"), base::DbError);
  EXPECT_THROW(parse(nots + "a = 1"), base::DbError);
}

TEST(SqlParser, LongChainsAreBoundedButOrdinaryOnesParse) {
  auto chain = [](const char* term, const char* op, int n) {
    std::string s = term;
    for (int i = 1; i < n; ++i) s += std::string(" ") + op + " " + term;
    return s;
  };
  EXPECT_NO_THROW(parse("SELECT " + chain("1", "+", 100) + " FROM t WHERE " + chain("a = 1", "AND", 100)));
  EXPECT_THROW(parse("SELECT " + chain("1", "+", 20000) + " FROM t"), base::DbError);
  EXPECT_THROW(parse("SELECT * FROM t WHERE " + chain("a = 1", "OR", 20000)), base::DbError);
  EXPECT_THROW(parse("SELECT * FROM t WHERE " + chain("a * 2 = 1", "AND", 20000)), base::DbError);
  // Many parameters are each noted once, quickly.
  std::string many = "SELECT * FROM t WHERE a IN (";
  for (int i = 0; i < 20000; ++i) many += (i ? ", :p" : ":p") + std::to_string(i % 10000);
  EXPECT_EQ(parse(many + ")")->parameters.size(), 10000u);
}

}  // namespace
}  // namespace engine::sql
