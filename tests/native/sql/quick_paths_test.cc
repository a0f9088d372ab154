// The quick paths of a statement's walk give what the general ones give: a
// condition tested straight from the records (comparisons of a field with a
// literal, a parameter or an outer query's field) selects what the same
// condition evaluated on the decoded rows selects, and a subquery that is one
// aggregate gives what the grouping of its rows gives; nulls and empty
// ranges included, also for a prepared statement run again.
#include <gtest/gtest.h>

#include "tests/native/sql/sql_tables.h"

namespace engine::sql::testing {
namespace {

using Params = std::vector<std::pair<std::string, Value>>;

class QuickPaths : public SqlTables {
 protected:
  void SetUp() override {
    SqlTables::SetUp();
    add_line(7, "1", 400, "Huur");
    add_line(7, "2", 1000, "Aandelen");
    add_line(7, "2", 2500.5, "Pand");
    add_line(8, "1", 5, "Klein");
    add("Verliezen", {{"ID", Value(int64_t{7})}, {"OMSCHRIJVING", Value("Zonder aangever en bedrag")}});
    add("Verliezen", {{"AANGEVER", Value("1")}, {"BEDRAG", Value(3.0)}, {"OMSCHRIJVING", Value("Zonder ID")}});
    add_total("B_Totalen", 7, Value(12.0));
    add_total("B_Totalen", 8, Value());
    add_total("B_Totalen", 9, Value(1.0));
  }
};

// Each condition as written (tested from the records where it can be) and
// wrapped in "(...) OR 1 = 0", which means the same but is evaluated on the
// decoded rows.
TEST_F(QuickPaths, FromTheRecordsAsOnTheDecodedRows) {
  const struct {
    const char* where;
    Params params;
    size_t rows;  // how many rows it selects, so that no case is empty on both sides by mistake
  } cases[] = {
      {"AANGEVER = '1'", {}, 3},
      {"'2' = AANGEVER", {}, 2},
      {"AANGEVER = :a AND ID = :i", {{"A", Value("2")}, {"I", Value(int64_t{7})}}, 2},
      {"ID = :i AND AANGEVER = :a", {{"A", Value("1")}, {"I", Value(int64_t{7})}}, 1},
      {"AANGEVER = :a AND ID = :i", {{"A", Value("3")}, {"I", Value(int64_t{7})}}, 0},
      {"AANGEVER = :a AND ID = :i", {{"A", Value("1")}, {"I", Value(int64_t{99})}}, 0},
      {"AANGEVER = :a", {{"A", Value()}}, 0},
      {"ID = :i", {{"I", Value()}}, 0},
      {"AANGEVER <> '1'", {}, 2},
      {"AANGEVER < '2' AND ID >= 7", {}, 2},
      {"AANGEVER > '1'", {}, 2},
      {"AANGEVER <= '1'", {}, 3},
      {"7 < ID", {}, 1},
      {"ID <= 7 AND ID > 6", {}, 4},
      {"ID <> 7", {}, 1},
      {"BEDRAG = 400", {}, 1},
      {"BEDRAG > 1000", {}, 1},
      {"BEDRAG = 2500.5", {}, 1},
      {"ID = 7.0", {}, 4},
      {"OMSCHRIJVING = 'Huur' AND AANGEVER = '1'", {}, 1},
      {"OMSCHRIJVING = 'Huu'", {}, 0},
      {"OMSCHRIJVING = 'Huurx'", {}, 0},
      {"OMSCHRIJVING > 'Huur'", {}, 4},
      {"AANGEVER IS NULL", {}, 1},
      {"ID = 7 AND BEDRAG IS NULL", {}, 1},
      {"AANGEVER = '1' AND OMSCHRIJVING LIKE 'K%'", {}, 1},
      {"ID = 7 AND (AANGEVER = '2' OR BEDRAG < 500)", {}, 3},
      {"NOT (AANGEVER = '1') AND ID = 7", {}, 2},
  };
  for (const auto& c : cases) {
    const std::string select = "SELECT NR, ID, AANGEVER, BEDRAG, OMSCHRIJVING FROM Verliezen WHERE ";
    const auto quick = query(select + c.where + " ORDER BY NR", c.params);
    const auto general = query(select + "(" + c.where + ") OR 1 = 0 ORDER BY NR", c.params);
    EXPECT_EQ(quick, general) << c.where;
    EXPECT_EQ(quick.size(), c.rows) << c.where;
  }
}

// The totals statement's shape: a sum over a range for each outer row, the
// inner condition comparing with the outer row's field, and with
// parameters; once as written and once evaluated on the decoded rows.
TEST_F(QuickPaths, SumsForEachOuterRowAsOnTheDecodedRows) {
  const struct {
    const char* quick;
    const char* general;
  } cases[] = {
      {"SELECT ID, (SELECT SUM(BEDRAG) FROM Verliezen V WHERE V.ID = T.ID) FROM B_Totalen T ORDER BY ID",
       "SELECT ID, (SELECT SUM(BEDRAG) FROM Verliezen V WHERE (V.ID = T.ID) OR 1 = 0) FROM B_Totalen T ORDER BY ID"},
      {"SELECT ID, (SELECT SUM(BEDRAG) FROM Verliezen V WHERE T.ID = V.ID AND AANGEVER = '2') FROM B_Totalen T "
       "ORDER BY ID",
       "SELECT ID, (SELECT SUM(BEDRAG) FROM Verliezen V WHERE (T.ID = V.ID AND AANGEVER = '2') OR 1 = 0) FROM "
       "B_Totalen T ORDER BY ID"},
      {"SELECT ID, (SELECT COUNT(*) FROM Verliezen V WHERE V.BEDRAG > T.VERLIEZEN) FROM B_Totalen T ORDER BY ID",
       "SELECT ID, (SELECT COUNT(*) FROM Verliezen V WHERE (V.BEDRAG > T.VERLIEZEN) OR 1 = 0) FROM B_Totalen T "
       "ORDER BY ID"},
  };
  for (const auto& c : cases) EXPECT_EQ(query(c.quick), query(c.general)) << c.quick;
  EXPECT_EQ(query(cases[0].quick), (std::vector<std::string>{"7|3900.5", "8|5", "9|leeg"}));
  EXPECT_EQ(query(cases[1].quick), (std::vector<std::string>{"7|3500.5", "8|leeg", "9|leeg"}));
}

// One prepared statement run again with other values, of the same kind and
// null: each run selects what a statement prepared for those values selects.
TEST_F(QuickPaths, APreparedStatementRunAgainFollowsItsValues) {
  const std::string text = "SELECT NR, BEDRAG, AANGEVER, ID FROM Verliezen WHERE AANGEVER = :a AND ID = :i ORDER BY NR";
  auto kept = prepare(db_, text);
  const Params runs[] = {
      {{"A", Value("2")}, {"I", Value(int64_t{7})}}, {{"A", Value("1")}, {"I", Value(int64_t{7})}},
      {{"A", Value()}, {"I", Value(int64_t{7})}},    {{"A", Value("1")}, {"I", Value(int64_t{8})}},
      {{"A", Value("1")}, {"I", Value()}},           {{"A", Value("2")}, {"I", Value(int64_t{7})}},
  };
  for (const auto& params : runs) {
    for (const auto& [n, v] : params) kept->bind(n, v);
    EXPECT_EQ(joined_rows(*kept), query(text, params)) << show(params[0].second) << " " << show(params[1].second);
  }
}

// Each subquery as written (one aggregate, counted straight from the walk)
// and with "HAVING 1 = 1", which means the same but goes through the grouping
// of its rows and the projection.
TEST_F(QuickPaths, OneAggregateAsThroughTheGrouping) {
  const char* const aggregates[] = {"SUM(BEDRAG)",   "COUNT(*)",    "COUNT(BEDRAG)",        "MIN(BEDRAG)",
                                    "MAX(AANGEVER)", "AVG(BEDRAG)", "COUNT(DISTINCT AANGEVER)", "SUM(ID)"};
  const char* const conditions[] = {"V.ID = T.ID", "V.ID = T.ID AND AANGEVER = '2'", "V.ID = T.ID AND AANGEVER = '9'",
                                    "V.ID IS NULL"};
  for (const char* aggregate : aggregates)
    for (const char* condition : conditions) {
      const std::string inner = std::string("SELECT ") + aggregate + " FROM Verliezen V WHERE " + condition;
      const std::string quick = "SELECT ID, (" + inner + ") FROM B_Totalen T ORDER BY ID";
      const std::string general = "SELECT ID, (" + inner + " HAVING 1 = 1) FROM B_Totalen T ORDER BY ID";
      EXPECT_EQ(query(quick), query(general)) << quick;
    }
  EXPECT_EQ(query("SELECT ID, (SELECT COUNT(BEDRAG) FROM Verliezen V WHERE V.ID = T.ID) FROM B_Totalen T ORDER BY ID"),
            (std::vector<std::string>{"7|3", "8|1", "9|0"}));
  // The totals statement stores what the grouping gives, an empty range as empty.
  execute("UPDATE B_Totalen SET VERLIEZEN = (SELECT SUM(BEDRAG) FROM Verliezen WHERE AANGEVER = :a AND ID = :i) "
          "WHERE ID = :i",
          {{"A", Value("2")}, {"I", Value(int64_t{7})}});
  execute("UPDATE B_Totalen SET VERLIEZEN = (SELECT SUM(BEDRAG) FROM Verliezen WHERE AANGEVER = :a AND ID = :i) "
          "WHERE ID = :i",
          {{"A", Value("2")}, {"I", Value(int64_t{8})}});
  EXPECT_EQ(total("B_Totalen", 7), "3500.5");
  EXPECT_EQ(total("B_Totalen", 8), "leeg");
}

}  // namespace
}  // namespace engine::sql::testing
