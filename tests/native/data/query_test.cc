// Queries: statement lines, parameters by name, statements with and without
// rows, and the engine's errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/data/field.h"
#include "platform/data/query.h"
#include "platform/engine/alias.h"
#include "tests/native/data/test_db.h"

namespace data_test {
namespace {

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.add_line({7, "a", 1000, "2"});
    db.add_line({7, "b", 2500, "2"});
    db.add_line({7, "c", 400, "1"});
    db.add_line({8, "d", 50, "2"});
    db.add_totals_row("P_Totalen", 7, engine::Value());
    db.add_totals_row("P_Totalen", 8, engine::Value(1.0));
    db.add_totals_row("B_Totalen", 7, engine::Value(99.0));
    q.set_database_name(db.alias());
  }

  void totals_statement(const std::string& table) {
    q.sql().clear();
    q.sql().add("UPDATE" + table + "SET VERLIEZEN = (SELECT SUM (Bedrag) FROM \"Verliezen.db\"");
    q.sql().add("WHERE AANGEVER = :IDNR AND ID = :IDD) WHERE ID = :IDD");
  }

  TestDb db;
  data::Query q;
};

TEST_F(QueryTest, TotalsStatementWithARepeatedParameter) {
  totals_statement(" P_Totalen.db ");
  ASSERT_EQ(q.params().size(), 2u);
  EXPECT_EQ(q.params()[0].name(), "IDNR");
  EXPECT_EQ(q.params()[1].name(), "IDD");
  q.param_by_name("IDD").set_int(7);
  q.param_by_name("idnr").set_text("2");
  EXPECT_EQ(q.exec_sql(), 1);
  EXPECT_EQ(db.column("P_Totalen", "VERLIEZEN"), (std::vector<engine::Value>{engine::Value(3500.0), engine::Value(1.0)}));
  EXPECT_EQ(db.column("B_Totalen", "VERLIEZEN"), (std::vector<engine::Value>{engine::Value(99.0)}));
}

TEST_F(QueryTest, ParameterValuesFollowTheTextThatNamesThem) {
  totals_statement(" P_Totalen.db ");
  q.param_by_name("IDD").set_int(7);
  q.param_by_name("IDNR").set_text("2");
  // One change to another text with the same names keeps the values ...
  q.sql().set_text(
      "UPDATE B_Totalen.db SET VERLIEZEN = (SELECT SUM (Bedrag) FROM \"Verliezen.db\"\n"
      "WHERE AANGEVER = :IDNR AND ID = :IDD) WHERE ID = :IDD");
  q.param_by_name("IDNR").set_text("1");
  q.exec_sql();
  EXPECT_EQ(db.column("B_Totalen", "VERLIEZEN"), (std::vector<engine::Value>{engine::Value(400.0)}));
  // ... but emptying the text forgets them: no stale value reaches a new statement.
  totals_statement(" B_Totalen.db ");
  EXPECT_FALSE(q.param_by_name("IDD").bound());
  EXPECT_THROW(q.exec_sql(), base::DbError);
}

// The statement kept from one execution to the next takes the new values,
// the rows as they are now, and the database the alias names now.
TEST_F(QueryTest, RunAgainTakesNewValuesRowsAndDirectory) {
  totals_statement(" P_Totalen.db ");
  q.param_by_name("IDD").set_int(7);
  q.param_by_name("IDNR").set_text("2");
  q.exec_sql();
  db.add_line({7, "e", 100, "2"});
  q.exec_sql();
  q.param_by_name("IDD").set_int(8);
  q.exec_sql();
  EXPECT_EQ(db.column("P_Totalen", "VERLIEZEN"), (std::vector<engine::Value>{engine::Value(3600.0), engine::Value(50.0)}));

  TestDb other;
  other.add_line({8, "f", 7, "2"});
  other.add_totals_row("P_Totalen", 8, engine::Value());
  engine::define_alias(db.alias(), other.directory());
  q.exec_sql();
  EXPECT_EQ(other.column("P_Totalen", "VERLIEZEN"), (std::vector<engine::Value>{engine::Value(7.0)}));
  EXPECT_EQ(db.column("P_Totalen", "VERLIEZEN"), (std::vector<engine::Value>{engine::Value(3600.0), engine::Value(50.0)}));
  engine::define_alias(db.alias(), db.directory());
}

// Files of the directory this process holds open (Linux: /proc/self/fd).
int files_open_in(const std::string& directory) {
  int n = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && target.rfind(directory + "/", 0) == 0) ++n;
  }
  return n;
}

// The statement kept for the next execution keeps none of its tables open:
// between executions another program may change or replace them.
TEST_F(QueryTest, AStatementRunLeavesNoTableOpen) {
  const std::string dir = std::filesystem::canonical(db.directory()).string();
  ASSERT_EQ(files_open_in(dir), 0);
  totals_statement(" P_Totalen.db ");
  q.param_by_name("IDD").set_int(7);
  q.param_by_name("IDNR").set_text("2");
  q.exec_sql();
  EXPECT_EQ(files_open_in(dir), 0);
  q.sql().set_text("SELECT ID, VERLIEZEN FROM P_Totalen WHERE ID = :IDD");
  q.param_by_name("IDD").set_int(8);
  q.open();
  q.close();
  q.open();
  EXPECT_EQ(files_open_in(dir), 0);
}

TEST_F(QueryTest, ParameterErrors) {
  q.sql().add("UPDATE B_Totalen SET VERLIEZEN = 0 WHERE ID = :IDD AND ':NIET' = ':NIET'");
  ASSERT_EQ(q.params().size(), 1u);  // a colon inside quotes is text
  EXPECT_THROW(q.param_by_name("NIET"), base::DbError);
  try {
    q.exec_sql();
    ADD_FAILURE() << "unbound parameter ran";
  } catch (const base::DbError& e) {
    EXPECT_NE(std::string(e.what()).find("IDD"), std::string::npos) << e.what();
  }
}

TEST_F(QueryTest, EngineErrorsCarryTheEnginesMessage) {
  for (const char* bad : {"UPDATE Bestaat_Niet SET X = 1", "UPDAT B_Totalen SET VERLIEZEN = 1",
                          "UPDATE B_Totalen SET ONBEKEND = 1"}) {
    q.sql().clear();
    q.sql().add(bad);
    try {
      q.exec_sql();
      ADD_FAILURE() << bad;
    } catch (const base::DbError& e) {
      EXPECT_FALSE(std::string(e.what()).empty()) << bad;
    }
  }
}

TEST_F(QueryTest, SelectOpensAsAReadOnlyDataSet) {
  q.sql().add("SELECT ID, VERLIEZEN FROM P_Totalen WHERE ID = :IDD");
  q.param_by_name("IDD").set_int(8);
  q.open();
  EXPECT_EQ(q.record_count(), 1);
  EXPECT_EQ(q.field_by_name("id")->as_int(), 8);
  EXPECT_EQ(q.field_by_name("VERLIEZEN")->as_float(), 1.0);
  EXPECT_THROW(q.edit(), base::DbError);
  EXPECT_THROW(q.append(), base::DbError);
  EXPECT_EQ(q.state(), data::DataSetState::Browse);
  q.close();
  EXPECT_FALSE(q.active());
}

TEST_F(QueryTest, StatementLines) {
  data::StringList lines;
  lines.set_text("UPDATE x\r\nSET y = 1\nWHERE z = 2\r");
  ASSERT_EQ(lines.count(), 3);
  EXPECT_EQ(lines[1], "SET y = 1");
  EXPECT_EQ(lines.text(), "UPDATE x\nSET y = 1\nWHERE z = 2");
  lines.clear();
  EXPECT_EQ(lines.text(), "");
}

}  // namespace
}  // namespace data_test
