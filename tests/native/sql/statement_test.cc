// Statements of each kind against real tables: results, changes, nulls,
// parameters and the messages of errors.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "tests/native/sql/sql_tables.h"

namespace engine::sql::testing {
namespace {

using Rows = std::vector<std::string>;
using Params = std::vector<std::pair<std::string, Value>>;

// Each test gets its own directory with five loss lines, numbered 1 to 5 by the autonumber field,
// and two totals rows. ID 7 has three lines adding up to 3900, ID 8 has one of 5, and ID 9 has one
// without an amount. Nearly all expected values in this file follow from these rows.
class Statements : public SqlTables {
 protected:
  void SetUp() override {
    // Must come first: it opens the database and creates the tables that the lines below fill.
    SqlTables::SetUp();
    add_line(7, "1", 400, "Huur");
    add_line(7, "2", 1000, "Aandelen");
    add_line(7, "2", 2500, "Pand");
    add_line(8, "1", 5, "Klein");
    // Goes through add() because add_line() always sets an amount. A field not named here keeps
    // the null of the blank record.
    add("Verliezen", {{"ID", Value(int64_t{9})}, {"AANGEVER", Value("2")}, {"OMSCHRIJVING", Value("Leeg")}});
    // Unequal to the real sum of 3900, so a test can tell a recalculated total from one left
    // alone.
    add_total("B_Totalen", 7, Value(12.0));
    add_total("B_Totalen", 8, Value());
  }

  // Gives the message of the first error, or an empty string when the statement ran. Preparing,
  // binding and running all sit in the one try, so it does not matter which step refuses. An
  // exception of another type is not caught and fails the test.
  std::string error_of(const std::string& text, const Params& params = {}) {
    try {
      auto st = prepare(db_, text);
      for (const auto& [n, v] : params) st->bind(n, v);
      // Tests whether the text starts with SELECT in capitals. A query in lower case would go to
      // execute(), which refuses queries, so write SELECT in capitals in texts given to this
      // function.
      if (text.rfind("SELECT", 0) == 0)
        st->query();
      else
        st->execute();
    } catch (const base::DbError& e) {
      return e.what();
    }
    return "";
  }
};

// Rows are compared in order, also where a query has no ORDER BY, so those cases pin the order in
// which groups and lines come out. An aggregate without GROUP BY gives one row even when nothing
// matches: "leeg|0" for ID 99. In the correlated query ID 9 drops out, because its MAX is null and
// null equals nothing. :X and :x are one parameter, bound once.
TEST_F(Statements, Queries) {
  const struct {
    const char* text;
    Params params;
    Rows rows;
  } cases[] = {
      {"SELECT OMSCHRIJVING FROM Verliezen WHERE ID = 7 ORDER BY BEDRAG DESC", {}, {"Pand", "Aandelen", "Huur"}},
      {"select omschrijving, bedrag from \"VERLIEZEN.DB\" where aangever = :a and id = :i order by 2",
       {{"A", Value("2")}, {"i", Value(7)}},
       {"Aandelen|1000", "Pand|2500"}},
      {"SELECT ID, SUM(BEDRAG), COUNT(*), COUNT(BEDRAG), MIN(BEDRAG), MAX(BEDRAG), AVG(BEDRAG) FROM verliezen.db "
       "GROUP BY ID",
       {},
       {"7|3900|3|3|400|2500|1300", "8|5|1|1|5|5|5", "9|leeg|1|0|leeg|leeg|leeg"}},
      {"SELECT SUM(BEDRAG), COUNT(*) FROM Verliezen WHERE ID = 99", {}, {"leeg|0"}},
      {"SELECT AANGEVER, SUM(BEDRAG) AS TOTAAL FROM Verliezen GROUP BY AANGEVER HAVING COUNT(*) > 2 ORDER BY TOTAAL",
       {},
       {"2|3500"}},
      {"SELECT DISTINCT ID FROM Verliezen WHERE BEDRAG IS NOT NULL ORDER BY ID DESC", {}, {"8", "7"}},
      {"SELECT OMSCHRIJVING FROM Verliezen WHERE BEDRAG IS NULL", {}, {"Leeg"}},
      {"SELECT OMSCHRIJVING FROM Verliezen WHERE NOT BEDRAG > 100", {}, {"Klein"}},  // null is neither
      {"SELECT BEDRAG * 2 + 1, BEDRAG / 8 FROM Verliezen WHERE ID = 8", {}, {"11|0.625"}},
      {"SELECT ID FROM Verliezen WHERE ID = :X OR ID = :x + 1 ORDER BY 1", {{"X", Value(7)}}, {"7", "7", "7", "8"}},
      {"SELECT v.OMSCHRIJVING FROM Verliezen v WHERE v.BEDRAG = (SELECT MAX(BEDRAG) FROM Verliezen w WHERE w.ID = "
       "v.ID)",
       {},
       {"Pand", "Klein"}},
      {"SELECT T.ID, (SELECT COUNT(*) FROM Verliezen WHERE ID = T.ID) FROM B_Totalen T ORDER BY 1",
       {},
       {"7|3", "8|1"}},
      {"SELECT * FROM B_Totalen WHERE ID = 8", {}, {"2|8|leeg"}},
      {"SELECT ID FROM Verliezen WHERE ID = :NIETS", {{"NIETS", Value()}}, {}},
      {"SELECT ID FROM Verliezen WHERE OMSCHRIJVING = 'huur'", {}, {}},  // text compares exactly
  };
  for (const auto& c : cases) EXPECT_EQ(query(c.text, c.params), c.rows) << c.text;
}

// Each case runs one statement, compares the number of rows it reports, then reads the table back
// with the check query. Moving ID 7 to 8 reports 3 and leaves four lines under 8, the three moved
// ones and the one already there. The self-referring sum gives 3900 on all three lines; had it
// seen earlier changes, the later lines would differ.
TEST_F(Statements, ChangesAndWhatTheyLeave) {
  const struct {
    const char* text;
    Params params;
    int64_t changed;
    const char* check;
    Rows after;
  } cases[] = {
      {"INSERT INTO Verliezen (ID, OMSCHRIJVING, BEDRAG, AANGEVER) VALUES (:ID, 'Nieuw', 12.345678, '1')",
       {{"ID", Value(10)}},
       1,
       "SELECT NR, OMSCHRIJVING, BEDRAG FROM Verliezen WHERE ID = 10",
       {"6|Nieuw|12.3457"}},  // the next number; money keeps four decimals
      {"INSERT INTO \"Verliezen.db\" VALUES (NULL, 11, 'a', NULL, '2'), (NULL, 11, 'b', 1, '2')",
       {},
       2,
       "SELECT OMSCHRIJVING, BEDRAG FROM Verliezen WHERE ID = 11 ORDER BY 1",
       {"a|leeg", "b|1"}},
      {"UPDATE Verliezen SET BEDRAG = BEDRAG * 2, OMSCHRIJVING = 'Dubbel' WHERE ID = 7 AND AANGEVER = '2'",
       {},
       2,
       "SELECT OMSCHRIJVING, BEDRAG FROM Verliezen WHERE ID = 7 ORDER BY BEDRAG",
       {"Huur|400", "Dubbel|2000", "Dubbel|5000"}},
      {"UPDATE B_Totalen SET VERLIEZEN = NULL WHERE ID = 7", {}, 1, "SELECT VERLIEZEN FROM B_Totalen WHERE ID = 7",
       {"leeg"}},
      // The range field itself changes: every line moves exactly once.
      {"UPDATE Verliezen SET ID = ID + 1 WHERE ID = 7", {}, 3, "SELECT ID, COUNT(*) FROM Verliezen GROUP BY ID",
       {"8|4", "9|1"}},
      // The subquery sees the table as it was before the statement.
      {"UPDATE Verliezen SET BEDRAG = (SELECT SUM(BEDRAG) FROM Verliezen WHERE ID = 7) WHERE ID = 7",
       {},
       3,
       "SELECT BEDRAG FROM Verliezen WHERE ID = 7",
       {"3900", "3900", "3900"}},
      // The outer row's field that only the subquery names is read too.
      {"UPDATE B_Totalen T SET VERLIEZEN = (SELECT SUM(BEDRAG) FROM Verliezen WHERE ID = T.ID)",
       {},
       2,
       "SELECT ID, VERLIEZEN FROM B_Totalen ORDER BY ID",
       {"7|3900", "8|5"}},
      {"UPDATE Verliezen SET BEDRAG = 1 WHERE ID = 12345", {}, 0, "SELECT COUNT(*) FROM Verliezen WHERE BEDRAG = 1",
       {"0"}},
      {"DELETE FROM Verliezen WHERE ID = :I AND (AANGEVER = '2' OR BEDRAG IS NULL)",
       {{"I", Value(7)}},
       2,
       "SELECT OMSCHRIJVING FROM Verliezen ORDER BY NR",
       {"Huur", "Klein", "Leeg"}},
      {"DELETE FROM verliezen", {}, 5, "SELECT COUNT(*) FROM Verliezen", {"0"}},
  };
  for (const auto& c : cases) {
    // Tear down first: the framework has already called SetUp() once and calls TearDown() after
    // the last case, so this order keeps the calls paired. Without a fresh database a case would
    // see the changes of the one before it, and the new line would not get number 6.
    TearDown();
    SetUp();
    EXPECT_EQ(execute(c.text, c.params), c.changed) << c.text;
    EXPECT_EQ(query(c.check), c.after) << c.text;
  }
}

// An UPDATE whose new values are the ones the rows hold (the totals counted
// again without a new line) counts those rows and writes nothing: the table's
// files stay byte for byte as they were. One that changes a value writes it.
TEST_F(Statements, AnUpdateThatChangesNoValueWritesNothing) {
  // Joins the contents of the table file and its index files, each closed off by '|' so that bytes
  // moving from one file to the next still show up. It reads from disk while the database is open,
  // so a change must have reached the files by the time execute() returns.
  auto file_bytes = [&] {
    std::string all;
    for (const char* name : {"B_Totalen.db", "B_Totalen.PX", "B_Totalen.XG0", "B_Totalen.YG0"}) {
      std::ifstream in(dir_ + "/" + name, std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(in), {}) + '|';
    }
    return all;
  };
  // Taken once and compared after both cases, which run on the same database. The case that writes
  // must therefore stay last; after it, the files differ from this snapshot for good.
  const std::string before = file_bytes();
  // The first case sets the 12 that the row already holds: it counts 1 row but writes nothing. The
  // second replaces a null by the sum 5.
  const struct {
    const char* text;
    int64_t changed;
    bool written;
  } cases[] = {
      {"UPDATE B_Totalen SET VERLIEZEN = 12 WHERE ID = 7", 1, false},
      {"UPDATE B_Totalen SET VERLIEZEN = (SELECT SUM(BEDRAG) FROM Verliezen WHERE ID = 8) WHERE ID = 8", 1, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(execute(c.text), c.changed) << c.text;
    EXPECT_EQ(file_bytes() != before, c.written) << c.text;
  }
  EXPECT_EQ(query("SELECT ID, VERLIEZEN FROM B_Totalen ORDER BY ID"), (Rows{"7|12", "8|5"}));
}

// New values are worked out for all rows before the first one is written. 400 and 1000 give valid
// quotients, and only 2500 makes the divisor zero.
TEST_F(Statements, AFailingNewValueLeavesTheTableUnchanged) {
  // The third line's new value divides by zero; the first two must not change.
  EXPECT_EQ(error_of("UPDATE Verliezen SET BEDRAG = 100 / (BEDRAG - 2500) WHERE ID = 7"),
            "Deling door nul (regel 1, kolom 35)");
  EXPECT_EQ(query("SELECT BEDRAG FROM Verliezen WHERE ID = 7 ORDER BY NR"), (Rows{"400", "1000", "2500"}));
  EXPECT_EQ(error_of("INSERT INTO Verliezen (ID, AANGEVER) VALUES (20, '1'), (21, '12')"),
            "Tekst te lang voor veld 'AANGEVER' (hoogstens 1 teken)");
  // The row with ID 20 is valid by itself, but the second row's text of two characters does not
  // fit AANGEVER, so neither may be stored.
  EXPECT_EQ(query("SELECT COUNT(*) FROM Verliezen WHERE ID >= 20"), (Rows{"0"}));
}

// Here the failure shows only while writing: each new row is valid alone and clashes with a key
// already in the table. The rows written before the clash have to be undone.
TEST_F(Statements, AKeyViolationPartWayTakesBackWhatWasWritten) {
  // The test needs a key that a statement can set itself; NR in the host's tables is an autonumber
  // and refuses that.
  TableSchema codes;
  codes.fields = {{"CODE", FieldType::Alpha, 5}, {"NAAM", FieldType::Alpha, 10}};
  // Makes the first field, CODE, the primary key.
  codes.key_fields = 1;
  db_->create_table("Codes.db", codes);
  execute("INSERT INTO Codes VALUES ('A', 'a'), ('B', 'b'), ('C', 'c')");

  // The second row would take the key the first one just got.
  EXPECT_NE(error_of("UPDATE Codes SET CODE = 'Z', NAAM = 'weg'"), "");
  // A became Z before B ran into that same key, so the old A row must be back, its NAAM included.
  EXPECT_EQ(query("SELECT CODE, NAAM FROM Codes ORDER BY CODE"), (Rows{"A|a", "B|b", "C|c"}));

  // D goes in before the duplicate A is refused, and must be gone again afterwards.
  EXPECT_NE(error_of("INSERT INTO Codes VALUES ('D', 'd'), ('A', 'dubbel')"), "");
  EXPECT_EQ(query("SELECT CODE, NAAM FROM Codes ORDER BY CODE"), (Rows{"A|a", "B|b", "C|c"}));

  // Through a fresh database object, so nothing is answered from memory.
  db_ = Database::open_directory(dir_);
  // These three names occur only in the failed statements, so a single hit would mean that
  // something of them stayed on disk.
  EXPECT_EQ(query("SELECT COUNT(*) FROM Codes WHERE NAAM IN ('weg', 'd', 'dubbel')"), (Rows{"0"}));
}

// Covers errors from every step: syntax, binding, parameters that do not belong, and values found
// wrong only while running. The subquery case fails because three lines have ID 7, and 2147483648
// is one more than a signed 32-bit integer can hold.
TEST_F(Statements, ErrorsTellTheUserWhatIsWrong) {
  const struct {
    const char* text;
    Params params;
    const char* message;
  } cases[] = {
      {"SELECT * FROM Onbekend.db", {}, "Tabel 'Onbekend.db' bestaat niet (regel 1, kolom 15)"},
      {"UPDATE \"../B_Totalen.db\" SET VERLIEZEN = 1", {},
       "Tabelnaam '../B_Totalen.db' mag geen map of station bevatten (regel 1, kolom 8)"},
      {"SELECT BEDRGA FROM Verliezen", {}, "Onbekend veld 'BEDRGA' in tabel 'Verliezen' (regel 1, kolom 8)"},
      {"UPDATE B_Totalen SET VERLIEZEN = 1 WHERE ID = :IDD", {}, "Parameter 'IDD' heeft geen waarde (regel 1, kolom 47)"},
      {"SELECT * FROM Verliezen WHERE AANGEVER = :IDNR", {{"IDNR", Value(1)}},
       "Typen passen niet bij '=': tekst tegenover geheel getal (regel 1, kolom 40)"},
      {"SELECT * FROM Verliezen WHERE ID = :IDD", {{"IDD", Value("7")}},
       "Typen passen niet bij '=': geheel getal tegenover tekst (regel 1, kolom 34)"},
      {"UPDATE B_Totalen SET VERLIEZEN = (SELECT BEDRAG FROM Verliezen WHERE ID = 7)", {},
       "Subquery levert meer dan één rij op, waar één waarde nodig is (regel 1, kolom 35)"},
      {"UPDATE B_Totalen SET ID = 2147483648", {}, "Waarde 2147483648 valt buiten het bereik van veld 'ID'"},
      {"SELECT * FORM Verliezen", {}, "Syntaxfout bij 'FORM' op regel 1, kolom 10: FROM verwacht"},
      {"DELETE FROM Verliezen WHERE ID = 1", {{"IDD", Value(1)}}, "Parameter 'IDD' komt niet voor in de opdracht"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text, c.params), c.message) << c.text;

  // A prepared statement runs only through the call that fits its kind. Both prepare() calls stand
  // outside EXPECT_THROW, so it has to be the run that fails and not the preparation.
  auto select = prepare(db_, "SELECT * FROM Verliezen");
  EXPECT_THROW(select->execute(), base::DbError);
  // No line has ID 0.
  auto update = prepare(db_, "DELETE FROM Verliezen WHERE ID = 0");
  EXPECT_THROW(update->query(), base::DbError);
}

// NaN equals nothing and is refused as a value; no money field takes an
// infinite amount.
TEST_F(Statements, NumbersThatAreNotFinite) {
  // HUGE_VAL is positive infinity in IEEE arithmetic. Infinity is accepted as a parameter and
  // refused only when it would be stored in a money field; NaN is refused in every use, whatever
  // its sign.
  const double nan = std::nan(""), inf = HUGE_VAL;
  EXPECT_EQ(error_of("SELECT COUNT(*) FROM Verliezen WHERE ID = :B", {{"B", Value(nan)}}),
            "Parameter 'B' is geen getal (NaN)");
  EXPECT_EQ(error_of("UPDATE Verliezen SET BEDRAG = 0 WHERE BEDRAG = :B", {{"B", Value(-nan)}}),
            "Parameter 'B' is geen getal (NaN)");
  EXPECT_EQ(error_of("UPDATE Verliezen SET BEDRAG = :B WHERE ID = 7", {{"B", Value(inf)}}),
            "Veld 'BEDRAG' kan geen oneindig of ongedefinieerd bedrag bevatten");
  EXPECT_EQ(error_of("INSERT INTO B_Totalen (ID, VERLIEZEN) VALUES (1, :B)", {{"B", Value(-inf)}}),
            "Veld 'VERLIEZEN' kan geen oneindig of ongedefinieerd bedrag bevatten");
  // Every amount is below infinity, but the line without an amount compares as null and is not
  // counted: four of the five.
  EXPECT_EQ(query("SELECT COUNT(*) FROM Verliezen WHERE BEDRAG < :B", {{"B", Value(inf)}}), (Rows{"4"}));
  // 400 + 1000 + 2500 + 5: none of the refused updates touched an amount.
  EXPECT_EQ(query("SELECT SUM(BEDRAG) FROM Verliezen"), (Rows{"3905"}));
}

// A name of 120 000 characters is quoted by its start in the message.
TEST_F(Statements, LongNamesAreCutInMessages) {
  // The cut keeps 60 characters and adds three dots, 63 in all. That is why a name of 63
  // characters, the last case, stays whole: cutting it would save nothing.
  const std::string name(120000, 'A'), shown = std::string(60, 'A') + "...";
  const struct {
    std::string text;
    Params params;
    std::string message;
  } cases[] = {
      {"SELECT " + name + " FROM Verliezen", {}, "Onbekend veld '" + shown + "' in tabel 'Verliezen' (regel 1, kolom 8)"},
      {"SELECT * FROM " + name, {}, "Tabel '" + shown + "' bestaat niet (regel 1, kolom 15)"},
      {"SELECT * FROM Verliezen WHERE " + name + ".ID = 1", {},
       "Onbekende tabel '" + shown + "' bij veld 'ID' (regel 1, kolom 31)"},
      {"SELECT * FROM Verliezen WHERE ID = :" + name, {},
       "Parameter '" + shown + "' heeft geen waarde (regel 1, kolom 36)"},
      {"SELECT * FROM Verliezen WHERE ID = 1 " + name, {},
       "Syntaxfout bij '" + shown + "' op regel 1, kolom 38: einde van de opdracht verwacht"},
      {"DELETE FROM Verliezen", {{name, Value(1)}}, "Parameter '" + shown + "' komt niet voor in de opdracht"},
      // A name of a sensible length stays whole.
      {"SELECT " + std::string(63, 'B') + " FROM Verliezen", {},
       "Onbekend veld '" + std::string(63, 'B') + "' in tabel 'Verliezen' (regel 1, kolom 8)"},
  };
  // On a failure this prints the start of the expected message rather than the statement, which
  // can be over 120 000 characters long.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text, c.params), c.message) << c.message.substr(0, 80);
}

// The parser, the binder and the evaluation must all cope with a chain of hundreds of operators.
TEST_F(Statements, LongExpressionsRun) {
  std::string sum = "1", condition = "ID = 8";
  // Starts at 1 because both strings already hold their first term, so each ends up with 300
  // terms.
  for (int i = 1; i < 300; ++i) {
    sum += " + 1";
    condition += " AND ID = 8";
  }
  // One totals row has ID 8, so the sum of 300 ones comes back exactly once.
  EXPECT_EQ(query("SELECT " + sum + " FROM B_Totalen WHERE " + condition), (Rows{"300"}));
}

// Case, the .db extension and quotes make no difference to which table is meant. Without quotes
// the dot in Verliezen.db must be read as part of the file name, not as a table and a field.
TEST_F(Statements, TableNamesInEveryForm) {
  for (const char* name : {"Verliezen", "verliezen", "VERLIEZEN.DB", "Verliezen.db", "\"Verliezen.db\"",
                           "\"verliezen\""}) {
    // Five is the number of lines SetUp() adds.
    EXPECT_EQ(query(std::string("SELECT COUNT(*) FROM ") + name), (Rows{"5"})) << name;
  }
}

}  // namespace
}  // namespace engine::sql::testing
