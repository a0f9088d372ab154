// The statement that stores a declarant's total, built exactly as the
// library builds it, against real tables.
#include <gtest/gtest.h>

#include "tests/native/sql/counting_database.h"
#include "tests/native/sql/sql_tables.h"

namespace engine::sql::testing {
namespace {

// Line 1 from its pieces, line 2, joined by a line break.
std::string totals_statement(int declarant) {
  std::string table = declarant == 1 ? " B_Totalen.db " : " P_Totalen.db ";
  std::string line1 = std::string("UPDATE") + table + "SET VERLIEZEN = (SELECT SUM (Bedrag) FROM " + "\"" +
                      "Verliezen.db" + "\"";
  std::string line2 = "WHERE AANGEVER = :IDNR AND ID = :IDD) WHERE ID = :IDD";
  return line1 + "\r\n" + line2;
}

class TotalsStatement : public SqlTables {
 protected:
  void SetUp() override {
    SqlTables::SetUp();
    add_line(7, "2", 1000);
    add_line(8, "2", 99);
    add_line(7, "1", 400);
    add_line(7, "2", 2500);
    add_line(8, "1", 5);
    for (const char* t : {"B_Totalen", "P_Totalen"}) {
      add_total(t, 6, Value(1.0));
      add_total(t, 7, Value(12.0));
      add_total(t, 8, Value(13.0));
    }
  }

  int64_t recompute(int declarant, int64_t id) {
    auto st = prepare(db_, totals_statement(declarant));
    st->bind("IDD", Value(id));
    st->bind("IDNR", Value(std::to_string(declarant)));
    return st->execute();
  }
};

TEST_F(TotalsStatement, FiscalPartnerGetsTheSumOfItsOwnLines) {
  EXPECT_EQ(recompute(2, 7), 1);
  EXPECT_EQ(total("P_Totalen", 7), "3500");
  EXPECT_EQ(total("B_Totalen", 7), "12");  // the other declarant's table is untouched
  EXPECT_EQ(total("P_Totalen", 6), "1");   // and so are other belastingplichtigen
  EXPECT_EQ(total("P_Totalen", 8), "13");
}

TEST_F(TotalsStatement, BelastingplichtigeGetsTheSumOfItsOwnLines) {
  EXPECT_EQ(recompute(1, 7), 1);
  EXPECT_EQ(total("B_Totalen", 7), "400");
  EXPECT_EQ(total("P_Totalen", 7), "12");
  EXPECT_EQ(recompute(1, 8), 1);
  EXPECT_EQ(total("B_Totalen", 8), "5");
}

TEST_F(TotalsStatement, WithoutLinesTheTotalBecomesEmpty) {
  execute("DELETE FROM Verliezen WHERE ID = 7 AND AANGEVER = '2'");
  EXPECT_EQ(recompute(2, 7), 1);
  EXPECT_EQ(total("P_Totalen", 7), "leeg");  // empty, not 0
  auto t = db_->open_table("P_Totalen");
  auto c = t->open_cursor("Index_Totalen");
  ASSERT_TRUE(c->seek(Value(int64_t{7})));
  EXPECT_TRUE(c->record().is_null(t->schema()->field_index("VERLIEZEN")));
}

TEST_F(TotalsStatement, MissingTotalsRowChangesNothingAndAppendsNothing) {
  add_line(9, "1", 70);
  EXPECT_EQ(recompute(1, 9), 0);
  EXPECT_EQ(query("SELECT ID, VERLIEZEN FROM B_Totalen ORDER BY ID"),
            (std::vector<std::string>{"6|1", "7|12", "8|13"}));
}

TEST_F(TotalsStatement, OnePreparedStatementRunsAgainWithNewValues) {
  auto st = prepare(db_, totals_statement(2));
  EXPECT_EQ(st->parameter_names(), (std::vector<std::string>{"IDNR", "IDD"}));
  st->bind("IDNR", Value("2"));
  st->bind("IDD", Value(int64_t{7}));
  st->execute();
  st->bind("idd", Value(int64_t{8}));
  st->execute();
  EXPECT_EQ(total("P_Totalen", 7), "3500");
  EXPECT_EQ(total("P_Totalen", 8), "99");
}

// A statement run again keeps its binding while its tables stay open or
// come back as they were; it reads the rows as they are now, takes its
// parameters' new values, checks a value of another kind as the first run
// did, and binds again to a table that was closed and made again with its
// fields in other places.
TEST_F(TotalsStatement, AStatementRunAgainFollowsItsTablesAndItsValues) {
  auto st = prepare(db_, totals_statement(1));
  auto run = [&](Value idd) {
    st->bind("IDNR", Value("1"));
    st->bind("IDD", idd);
    try {
      st->execute();
    } catch (const base::DbError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  std::string text_for_a_number;
  {
    KeepTablesOpen call;
    EXPECT_EQ(run(Value(int64_t{7})), "");
    EXPECT_EQ(total("B_Totalen", 7), "400");
    add_line(7, "1", 600);
    EXPECT_EQ(run(Value(int64_t{7})), "");
    EXPECT_EQ(total("B_Totalen", 7), "1000");
    EXPECT_EQ(run(Value(int64_t{8})), "");
    EXPECT_EQ(total("B_Totalen", 8), "5");
    text_for_a_number = run(Value("7"));
    EXPECT_NE(text_for_a_number.find("Typen passen niet"), std::string::npos) << text_for_a_number;
    EXPECT_EQ(run(Value(int64_t{8})), "");
  }
  // A fresh statement says the same about the same wrong value.
  auto fresh = prepare(db_, totals_statement(1));
  fresh->bind("IDNR", Value("1"));
  fresh->bind("IDD", Value("7"));
  EXPECT_THROW(fresh->execute(), base::DbError);
  try {
    fresh->execute();
  } catch (const base::DbError& e) {
    EXPECT_EQ(std::string(e.what()), text_for_a_number);
  }

  // Verliezen made again: another field before the amount, the amount last.
  TableSchema other;
  for (const auto& t : host_table_schemas())
    if (t.name == "Verliezen.db") other = t.schema;
  FieldDef amount = other.fields[other.field_index("BEDRAG")];
  other.fields.erase(other.fields.begin() + other.field_index("BEDRAG"));
  other.fields.insert(other.fields.begin() + 1, FieldDef{"EXTRA", FieldType::Alpha, 20});
  other.fields.push_back(amount);
  // The next call opens the tables again, as they were but for a new line.
  add_line(7, "1", 1);
  {
    KeepTablesOpen call;
    EXPECT_EQ(run(Value(int64_t{7})), "");
    EXPECT_EQ(total("B_Totalen", 7), "1001");
  }
  // Closed at the end of the call: its files may go.
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    if (entry.path().stem() == "Verliezen") std::filesystem::remove(entry.path());
  db_->create_table("Verliezen", other);
  add_line(7, "1", 42);
  KeepTablesOpen call;
  EXPECT_EQ(run(Value(int64_t{7})), "");
  EXPECT_EQ(total("B_Totalen", 7), "42");
  add_line(7, "1", 8);
  EXPECT_EQ(run(Value(int64_t{7})), "");
  EXPECT_EQ(total("B_Totalen", 7), "50");
}

TEST_F(TotalsStatement, AmountsWithCentsAddUpExactly) {
  for (int i = 0; i < 10; ++i) add_line(6, "1", 0.1);
  add_line(6, "1", 1234567.89);
  recompute(1, 6);
  EXPECT_EQ(total("B_Totalen", 6), "1234568.89");
}

TEST_F(TotalsStatement, AnUnboundParameterIsAnErrorAndChangesNothing) {
  auto st = prepare(db_, totals_statement(1));
  st->bind("IDD", Value(int64_t{7}));
  try {
    st->execute();
    FAIL() << "no error";
  } catch (const base::DbError& e) {
    EXPECT_EQ(std::string(e.what()), "Parameter 'IDNR' heeft geen waarde (regel 2, kolom 18)");
  }
  EXPECT_EQ(total("B_Totalen", 7), "12");
}

// The statement reads one belastingplichtige's lines and totals row through
// the indexes, however many lines the table holds.
class TotalsStatementReads : public SqlTables {};

TEST_F(TotalsStatementReads, OnlyTheMatchingLines) {
  auto lines = db_->open_table("Verliezen");
  {
    auto cursor = lines->open_cursor();
    const TableSchema& s = *lines->schema();
    for (int i = 0; i < 3000; ++i) {  // 300 belastingplichtigen, ten lines each, spread through the table
      Record r = Record::blank(lines->schema());
      r.set(s.field_index("ID"), Value(int64_t{i % 300 + 1}));
      r.set(s.field_index("AANGEVER"), Value(i / 300 % 2 ? "1" : "2"));
      r.set(s.field_index("BEDRAG"), Value(1.0));
      cursor->insert(r);
    }
    ASSERT_EQ(cursor->save_changes(), 0);
  }
  for (int id = 1; id <= 300; ++id) add_total("B_Totalen", id, Value());
  auto counting = std::make_shared<CountingDatabase>(db_);
  auto reads = [&](const std::string& text) {
    counting->counts->records = 0;
    auto st = prepare(counting, text);
    st->bind("IDD", Value(int64_t{150}));
    st->bind("IDNR", Value("1"));
    EXPECT_EQ(st->execute(), 1);
    return counting->counts->records;
  };
  // Ten lines and one totals row: a handful of reads, not thousands.
  EXPECT_LE(reads(totals_statement(1)), 12);
  EXPECT_EQ(total("B_Totalen", 150), "5");
  // The same sum where no index can serve the restriction reads every line.
  std::string unindexed = totals_statement(1);
  unindexed.replace(unindexed.find("ID = :IDD)"), 10, "ID + 0 = :IDD)");
  EXPECT_GE(reads(unindexed), 3000);
}

}  // namespace
}  // namespace engine::sql::testing
