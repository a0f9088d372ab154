// Binding and evaluation without table files: what names mean, which kinds
// may meet, how null behaves in conditions, and which index a query uses.
#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/engine/sql/evaluator.h"
#include "tests/native/sql/core_fixture.h"

namespace engine::sql {
namespace {

using testing::bind_error;
using testing::bound;

// A loss line: NR, ID, OMSCHRIJVING, BEDRAG, AANGEVER.
Row line(int64_t id, const char* text, int64_t cents, const char* aangever) {
  // A negative amount stands for null, so 0 cents is still a real amount. Money counts in
  // ten-thousandths: 100000 cents times 100 is 10000000, which reads as 1000.0000. NR is 1 on
  // every row made here.
  return {Datum::integer(1), Datum::integer(id), text ? Datum::text(text) : Datum::null(),
          cents < 0 ? Datum::null() : Datum::money(cents * 100), aangever ? Datum::text(aangever) : Datum::null()};
}

// The condition's value on one row: "waar", "onwaar" or "leeg".
std::string truth(const std::string& condition, const Row& row, const ParameterValues& params = {}) {
  // The condition is evaluated inside the bound statement, and env holds only a pointer to the
  // row, so st and row must both outlive the evaluations below. The query names one table, hence
  // one row in env.
  auto st = bound("SELECT * FROM Verliezen WHERE " + condition, params);
  Env env;
  env.rows.push_back(&row);
  Datum d = evaluate(*st->select->where, env);
  // A walk tests its rows with holds(), which must let through exactly the rows that are true.
  EXPECT_EQ(holds(st->select->where.get(), env), d.is_true()) << condition;
  // Null has to be asked first: is_true() is false for null as well, so without this line an
  // unknown outcome would be reported as "onwaar".
  if (d.is_null()) return "leeg";
  return d.is_true() ? "waar" : "onwaar";
}

// Pins three-valued logic. On the empty row BEDRAG = 1000 is null: AND with the false ID = 8 gives
// false, OR with the true ID = 7 gives true, and NOT leaves it null. Comparing with null, also by
// a literal NULL, gives null; only IS NULL gives a plain answer.
TEST(SqlSemantics, ConditionsOnOneRow) {
  Row r = line(7, "Huur", 100000, "1");
  // ID stays 7 here, so one condition can combine a null operand with a known one.
  Row empty = line(7, nullptr, -1, nullptr);
  // All three go along with every condition, used or not. NIETS does have a value, namely null; a
  // parameter without a value is a binding error instead.
  ParameterValues p = {{"IDNR", Datum::text("1")}, {"IDD", Datum::integer(7)}, {"NIETS", Datum::null()}};
  // BETWEEN acts as two comparisons joined by AND. For ID 7, BETWEEN :NIETS AND 6 is null AND
  // false, so false; with 8 as upper bound it is null AND true, so null. IN acts as a chain of
  // ORs: a match decides at once, while a null in the list turns "not found" into null.
  const struct {
    const char* condition;
    const Row* row;
    const char* want;
  } cases[] = {
      {"AANGEVER = :IDNR AND ID = :IDD", &r, "waar"},
      {"aangever = '2' OR id = 8", &r, "onwaar"},
      {"\"Verliezen.db\".ID = 7 AND Verliezen.bedrag = 1000", &r, "waar"},
      {"BEDRAG = 1000.00 AND BEDRAG > 999.9999 AND BEDRAG < 1000.0001", &r, "waar"},
      {"BEDRAG * 2 = 2000 AND BEDRAG / 4 = 250 AND BEDRAG - 0.01 < 1000", &r, "waar"},
      {"OMSCHRIJVING < 'Huur ' AND OMSCHRIJVING > 'HUUR'", &r, "waar"},
      {"NOT (ID <> 7)", &r, "waar"},
      {"BEDRAG = 1000", &empty, "leeg"},
      {"NOT BEDRAG = 1000", &empty, "leeg"},
      {"BEDRAG = 1000 AND ID = 8", &empty, "onwaar"},
      {"BEDRAG = 1000 OR ID = 7", &empty, "waar"},
      {"BEDRAG IS NULL AND OMSCHRIJVING IS NULL AND ID IS NOT NULL", &empty, "waar"},
      {"ID = :NIETS", &r, "leeg"},
      {"ID = NULL", &r, "leeg"},
      {"-ID = -7 AND +ID = 7", &r, "waar"},
      {"ID BETWEEN 7 AND 8 AND BEDRAG NOT BETWEEN 1 AND 999", &r, "waar"},
      {"ID BETWEEN :NIETS AND 6", &r, "onwaar"},  // one side already fails
      {"ID BETWEEN :NIETS AND 8", &r, "leeg"},
      {"ID IN (1, 7) AND AANGEVER NOT IN ('2', '3')", &r, "waar"},
      {"ID IN (1, :NIETS)", &r, "leeg"},
      {"ID IN (7, :NIETS)", &r, "waar"},
      {"OMSCHRIJVING LIKE 'H%r' AND OMSCHRIJVING LIKE '_uu_' AND OMSCHRIJVING NOT LIKE 'h%'", &r, "waar"},
      {"OMSCHRIJVING LIKE '%'", &empty, "leeg"},
  };
  for (const auto& c : cases) EXPECT_EQ(truth(c.condition, *c.row, p), c.want) << c.condition;
}

// A pattern must cover the whole text: "a_" fails on "abc" because the c is left over. In "abcb"
// the % before b has to reach past the first b to the last one. The long row of a's has no c at
// all, so a matcher that retries every split for every % would try a huge number of them before
// giving up.
TEST(SqlSemantics, LikePatterns) {
  const struct {
    const char* text;
    const char* pattern;
    const char* want;
  } cases[] = {
      {"abc", "abc", "waar"},    {"abc", "a%c", "waar"},   {"abc", "%%", "waar"},  {"aXbXc", "a%b%c", "waar"},
      {"abcb", "%b", "waar"},    {"abc", "%b", "onwaar"},  {"ab", "a_c", "onwaar"}, {"abc", "a_", "onwaar"},
      {"abc", "ABC", "onwaar"},  {"a%c", "a%c", "waar"},   {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "%a%a%a%a%a%a%a%c", "onwaar"},
  };
  for (const auto& c : cases) {
    // Only the text matters here; the other fields just get values that are not null.
    Row row = line(7, c.text, 1, "1");
    // The pattern is pasted into the SQL as a literal, so a pattern with a single quote in it
    // would need that quote doubled.
    EXPECT_EQ(truth(std::string("OMSCHRIJVING LIKE '") + c.pattern + "'", row), c.want) << c.text << " " << c.pattern;
  }
}

// Each message is compared whole, place included. Columns count from 1: in "SELECT BEDRGA" the
// name starts at column 8. A type mismatch points at the operator, not at the operand: in WHERE
// AANGEVER = 1 the field starts at 31 and the '=' stands at 40.
TEST(SqlSemantics, BindingErrorsNameWhatIsWrongAndWhere) {
  // TEKST holds the text "7", which looks like a number but is not converted: comparing it with ID
  // must fail on its kind.
  ParameterValues p = {{"IDNR", Datum::text("1")}, {"IDD", Datum::integer(7)}, {"TEKST", Datum::text("7")}};
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"SELECT * FROM Onbekend", "Tabel 'Onbekend' bestaat niet"},
      {"SELECT BEDRGA FROM Verliezen", "Onbekend veld 'BEDRGA' in tabel 'Verliezen' (regel 1, kolom 8)"},
      {"SELECT x.ID FROM Verliezen", "Onbekende tabel 'x' bij veld 'ID' (regel 1, kolom 8)"},
      {"SELECT * FROM Verliezen WHERE ID = :IDX", "Parameter 'IDX' heeft geen waarde (regel 1, kolom 36)"},
      {"SELECT * FROM Verliezen WHERE AANGEVER = 1",
       "Typen passen niet bij '=': tekst tegenover geheel getal (regel 1, kolom 40)"},
      {"SELECT * FROM Verliezen WHERE ID = :TEKST",
       "Typen passen niet bij '=': geheel getal tegenover tekst (regel 1, kolom 34)"},
      {"SELECT * FROM Verliezen WHERE AANGEVER = :IDD",
       "Typen passen niet bij '=': tekst tegenover geheel getal (regel 1, kolom 40)"},
      {"SELECT SUM(OMSCHRIJVING) FROM Verliezen",
       "SUM vraagt getallen of bedragen, niet tekst (regel 1, kolom 8)"},
      {"SELECT OMSCHRIJVING + 1 FROM Verliezen", "Kan niet rekenen met tekst bij '+' (regel 1, kolom 21)"},
      {"SELECT * FROM Verliezen WHERE ID", "Voorwaarde in WHERE moet waar of onwaar zijn, niet geheel getal (regel 1, kolom 31)"},
      {"SELECT * FROM Verliezen WHERE SUM(BEDRAG) > 0",
       "Totaalfunctie SUM is niet toegestaan in WHERE (regel 1, kolom 31)"},
      {"SELECT SUM(MAX(BEDRAG)) FROM Verliezen",
       "Totaalfunctie MAX binnen een andere totaalfunctie (regel 1, kolom 12)"},
      {"SELECT ID, SUM(BEDRAG) FROM Verliezen",
       "Veld 'ID' staat niet in GROUP BY en niet in een totaalfunctie (regel 1, kolom 8)"},
      {"SELECT * FROM Verliezen GROUP BY ID", "SELECT * gaat niet samen met GROUP BY of totaalfuncties (regel 1, kolom 1)"},
      {"SELECT ID FROM Verliezen ORDER BY 2", "ORDER BY 2: de uitkomst heeft 1 kolom (regel 1, kolom 35)"},
      {"UPDATE B_Totalen SET VERLIEZEN = 'veel'",
       "Veld 'VERLIEZEN' (geldbedrag) kan geen tekst bevatten (regel 1, kolom 34)"},
      {"UPDATE B_Totalen SET NR = 3", "Veld 'NR' is een autonummer en kan niet worden gewijzigd (regel 1, kolom 22)"},
      {"UPDATE B_Totalen SET ID = 1, id = 2", "Veld 'id' krijgt twee keer een waarde (regel 1, kolom 30)"},
      {"UPDATE B_Totalen SET TOTAAL = 1", "Onbekend veld 'TOTAAL' in tabel 'B_Totalen' (regel 1, kolom 22)"},
      {"UPDATE B_Totalen SET VERLIEZEN = (SELECT ID, BEDRAG FROM Verliezen)",
       "Een subquery als waarde moet precies één kolom opleveren (regel 1, kolom 35)"},
      {"INSERT INTO Verliezen (ID, BEDRAG) VALUES (1)", "VALUES geeft 1 waarde voor 2 velden (regel 1, kolom 44)"},
      {"INSERT INTO Verliezen (ID, ID) VALUES (1, 2)", "Veld 'ID' staat twee keer in de lijst (regel 1, kolom 28)"},
      {"INSERT INTO Verliezen (NR) VALUES (5)", "Veld 'NR' is een autonummer en krijgt vanzelf een waarde (regel 1, kolom 36)"},
      {"INSERT INTO Verliezen (AANGEVER) VALUES (1)",
       "Veld 'AANGEVER' (tekst) kan geen geheel getal bevatten (regel 1, kolom 42)"},
      {"INSERT INTO Verliezen (ID) VALUES (ID)", "Onbekend veld 'ID' (regel 1, kolom 36)"},
      {"SELECT * FROM Verliezen WHERE ID LIKE 'a%'", "LIKE vraagt tekst, niet geheel getal (regel 1, kolom 34)"},
      {"SELECT * FROM Verliezen WHERE ID NOT IN (1, 'a')",
       "Typen passen niet bij IN: geheel getal tegenover tekst (regel 1, kolom 38)"},
      {"SELECT * FROM Verliezen WHERE AANGEVER BETWEEN 1 AND 2",
       "Typen passen niet bij BETWEEN: tekst tegenover geheel getal (regel 1, kolom 40)"},
  };
  for (const auto& c : cases) EXPECT_EQ(bind_error(c.text, p), c.message) << c.text;
}

// Folding case by a fixed distance of 0x20 would go wrong twice: 0xFF pairs with 0x9F, which is
// 0x60 away, while 0xF7 and 0xD7 are exactly 0x20 apart and yet must differ.
TEST(SqlSemantics, NamesMatchInAnyCaseOfWindows1252) {
  EXPECT_TRUE(same_name("\xE9\xE9n_b\xFF", "\xC9\xC9N_B\x9F"));
  EXPECT_FALSE(same_name("\xF7", "\xD7"));  // division and multiplication signs are no letters
  // An empty string means that the statement bound without error. Here field, table, file
  // extension and correlation name are each written in another case than where they are defined or
  // used elsewhere.
  EXPECT_EQ(bind_error("SELECT omschrijving, Bedrag FROM verliezen.DB V WHERE v.Id = 1"), "");
}

// Both tables have a field ID, so the ID inside the subquery could mean either one; the inner
// table has to win.
TEST(SqlSemantics, NamesInsideASubqueryMeanItsOwnTableFirst) {
  auto st = bound(
      "UPDATE B_Totalen.db SET VERLIEZEN = (SELECT SUM (Bedrag) FROM \"Verliezen.db\"\n"
      "WHERE AANGEVER = :IDNR AND ID = :IDD) WHERE ID = :IDD",
      {{"IDNR", Datum::text("1")}, {"IDD", Datum::integer(7)}});
  // A reference into the bound tree, valid as long as st lives.
  const ast::Select& sub = *st->update->assignments[0].value->subquery;
  // The WHERE is an AND of two comparisons: args[1] is ID = :IDD, and its args[0] is the field on
  // the left.
  const ast::Expr& inner_id = *sub.where->args[1]->args[0];
  EXPECT_EQ(inner_id.depth, 1);  // Verliezen.ID, not B_Totalen.ID
  // Positions count from 0 in the order NR, ID, OMSCHRIJVING, BEDRAG, AANGEVER. The position alone
  // would not prove which table was meant; the depth does.
  EXPECT_EQ(inner_id.field, 1);
  // The subquery takes the kind of its single column, and a SUM over a money field stays money.
  EXPECT_EQ(st->update->assignments[0].value->kind, Kind::Money);

  // A correlation name reaches the outer table.
  auto corr = bound("UPDATE B_Totalen T SET VERLIEZEN = (SELECT SUM(BEDRAG) FROM Verliezen V WHERE V.ID = T.ID)");
  (void)corr;
}

// An access path with use_range set reads only the rows with one value of the index's first field.
// The outer UPDATE and its subquery each get a path of their own.
TEST(SqlSemantics, RestrictionOnFirstIndexFieldUsesThatIndex) {
  ParameterValues p = {{"IDNR", Datum::text("1")}, {"IDD", Datum::integer(7)}};
  auto st = bound(
      "UPDATE B_Totalen.db SET VERLIEZEN = (SELECT SUM (Bedrag) FROM \"Verliezen.db\"\n"
      "WHERE AANGEVER = :IDNR AND ID = :IDD) WHERE ID = :IDD",
      p);
  const ast::AccessPath& outer = st->update->path;
  EXPECT_TRUE(outer.use_range);
  EXPECT_EQ(outer.index_name, "Index_Totalen");
  // ID = :IDD is the second term here, after one on AANGEVER that no index serves, so the choice
  // must look at all terms of the AND and not just the first.
  const ast::AccessPath& inner = st->update->assignments[0].value->subquery->path;
  EXPECT_TRUE(inner.use_range);
  EXPECT_EQ(inner.index_name, "Index_Verliezen");
  EXPECT_EQ(inner.field, 1);

  // An empty index name together with range true means the primary key. ID = 3 + 4 qualifies
  // because its other side needs no row to be worked out; ID = NR does not.
  const struct {
    const char* where;
    bool range;
    const char* index;
  } cases[] = {
      {"NR = 3 AND ID = 7", true, ""},  // the primary key wins
      {"7 = ID", true, "Index_Verliezen"},
      {"AANGEVER = '1'", false, ""},   // no index starts with AANGEVER
      {"ID = 7 OR ID = 8", false, ""},  // not a single value
      {"ID = NR", false, ""},           // depends on the row itself
      {"ID > 7", false, ""},
      {"ID = 3 + 4", true, "Index_Verliezen"},
  };
  for (const auto& c : cases) {
    auto s = bound(std::string("SELECT * FROM Verliezen WHERE ") + c.where);
    EXPECT_EQ(s->select->path.use_range, c.range) << c.where;
    // Without a range the index name is not checked, so the empty names in those cases say nothing
    // about the primary key.
    if (c.range) {
      EXPECT_EQ(s->select->path.index_name, c.index) << c.where;
    }
  }
}

// Feeds eight accumulators the same four rows, side by side as a query would. The position in aggs
// follows the order of the SELECT list, and the checks below rely on that.
TEST(SqlSemantics, AggregatesOverRows) {
  auto st = bound("SELECT SUM(BEDRAG), COUNT(*), COUNT(BEDRAG), MIN(BEDRAG), MAX(OMSCHRIJVING), AVG(BEDRAG), "
                  "COUNT(DISTINCT BEDRAG), AVG(ID) FROM Verliezen");
  const auto& aggs = st->select->aggregates;
  ASSERT_EQ(aggs.size(), 8u);
  std::vector<Accumulator> acc;
  for (const auto* a : aggs) acc.emplace_back(*a);
  // BEDRAG is 1 cent, null, 1 cent and 3 cents, so 100, 100 and 300 ten-thousandths with the null
  // skipped. That makes the sum 500, COUNT(BEDRAG) 3 against COUNT(*) 4, and two distinct amounts.
  std::vector<Row> rows = {line(1, "b", 1, "1"), line(2, "a", -1, "1"), line(4, "c", 1, "1"), line(5, "a", 3, "1")};
  for (const Row& r : rows) {
    Env env;
    env.rows.push_back(&r);
    for (auto& a : acc) a.add(env);
  }
  EXPECT_EQ(acc[0].result().i, 500);  // 0.05 in ten-thousandths
  EXPECT_EQ(acc[0].result().kind, Kind::Money);
  EXPECT_EQ(acc[1].result().i, 4);
  EXPECT_EQ(acc[2].result().i, 3);
  EXPECT_EQ(acc[3].result().i, 100);
  EXPECT_EQ(acc[4].result().s, "c");
  EXPECT_EQ(acc[5].result().i, 167);  // 500 / 3, rounded
  EXPECT_EQ(acc[6].result().i, 2);
  // The average of whole numbers is a float: (1 + 2 + 4 + 5) / 4.
  EXPECT_DOUBLE_EQ(acc[7].result().f, 3.0);

  // Over no rows: SUM, MIN and AVG are null, COUNT is 0.
  std::vector<Accumulator> none;
  // Fresh accumulators that never see add(), as for a query whose WHERE lets nothing through.
  for (const auto* a : aggs) none.emplace_back(*a);
  EXPECT_TRUE(none[0].result().is_null());
  EXPECT_EQ(none[1].result().i, 0);
  EXPECT_TRUE(none[3].result().is_null());
  EXPECT_TRUE(none[5].result().is_null());
}

// A sum keeps its kind and reports an overflow with the place of the SUM,
// however its values are added.
TEST(SqlSemantics, SumsStayExactOrReportTheOverflow) {
  // In the third case the running sum goes from INT64_MAX down by one and up again, so it never
  // leaves the range and must not be reported. In the last case ID is 1 on each row, which counts
  // as 10000 in money: (5 + 10000) + (7 + 10000) = 20012.
  const struct {
    const char* item;
    std::vector<std::pair<int, Datum>> values;  // field, value of each row
    Kind kind;
    int64_t want;  // ignored when the sum overflows
    bool overflows;
  } cases[] = {
      {"SUM(ID)", {{1, Datum::integer(-5)}, {1, Datum::integer(7)}, {1, Datum::null()}}, Kind::Int, 2, false},
      {"SUM(ID)", {{1, Datum::integer(INT64_MAX)}, {1, Datum::integer(1)}}, Kind::Int, 0, true},
      {"SUM(ID)", {{1, Datum::integer(INT64_MAX)}, {1, Datum::integer(-1)}, {1, Datum::integer(1)}}, Kind::Int,
       INT64_MAX, false},
      {"SUM(BEDRAG)", {{3, Datum::money(1000)}, {3, Datum::money(-1)}}, Kind::Money, 999, false},
      {"SUM(BEDRAG)", {{3, Datum::money(INT64_MIN + 1)}, {3, Datum::money(-2)}}, Kind::Money, 0, true},
      {"SUM(BEDRAG + ID)", {{3, Datum::money(5)}, {3, Datum::money(7)}}, Kind::Money, 2 * 10000 + 12, false},
  };
  for (const auto& c : cases) {
    auto st = bound(std::string("SELECT ") + c.item + " FROM Verliezen");
    Accumulator acc(*st->select->aggregates[0]);
    std::string error;
    try {
      for (const auto& [field, value] : c.values) {
        // A fresh row each turn, with only the tested field replaced. It is gone after the turn,
        // so add() has to take what it needs from the row and keep no pointer to it.
        Row r = line(1, "a", 0, "1");
        r[field] = value;
        Env env;
        env.rows.push_back(&r);
        acc.add(env);
      }
    } catch (const base::DbError& e) {
      error = e.what();
    }
    if (c.overflows) {
      // An overflow must surface in add(): result() is called outside the try, so an error raised
      // only there would not land in this string. Column 8 is where the SUM starts, right after
      // "SELECT ".
      EXPECT_NE(error.find("te groot (regel 1, kolom 8)"), std::string::npos) << c.item << ": " << error;
      continue;
    }
    EXPECT_EQ(error, "") << c.item;
    EXPECT_EQ(acc.result().kind, c.kind) << c.item;
    EXPECT_EQ(acc.result().i, c.want) << c.item;
  }
}

}  // namespace
}  // namespace engine::sql
