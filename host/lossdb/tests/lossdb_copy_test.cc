// lossdb copy as a user runs it: the four tables go from one place to another
// and back with every row, its numbers and its exact text and amounts, and a
// copy that cannot be done leaves both places as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/lossdb/tests/lossdb_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace lossdb_test;

const std::vector<std::string> kTables = {"Belplichtige", "Verliezen", "B_Totalen", "P_Totalen"};

Outcome lossdb(const std::vector<std::string>& args) { return run_program(LOSSDB_PATH, args); }

void run_ok(const std::vector<std::string>& args) {
  Outcome r = lossdb(args);
  ASSERT_EQ(r.exit, 0) << args[0] << ": " << r.err;
}

std::string dump(const std::string& where, const std::string& table) {
  Outcome r = lossdb({"dump", where, table});
  EXPECT_EQ(r.exit, 0) << r.err;
  return r.out;
}

// Seeded tables with what a copy must carry exactly: a number left free by a
// deleted line, text beyond ASCII (Windows-1252), an amount with four
// decimals, negative amounts and a total that is empty.
// The totals of the belastingplichtigen touched are stored again, so that
// they still equal the lines.
void make_source(const std::string& dir) {
  run_ok({"seed", dir, "--people", "40", "--lines", "250", "--seed", "5"});
  Outcome deleted = lossdb({"sql", dir, "SELECT ID FROM Verliezen WHERE NR = 17"});
  std::string id = deleted.out.substr(deleted.out.find('\n') + 1);
  id = id.substr(0, id.find('\n'));
  run_ok({"sql", dir, "INSERT INTO Verliezen (ID, OMSCHRIJVING, BEDRAG, AANGEVER) VALUES (3, 'Caf\xe9 \x80 ''t Hoekje', -1.2345, '1')"});
  run_ok({"sql", dir, "DELETE FROM Verliezen WHERE NR = 17"});
  for (const std::string& who : {id, std::string("3")}) {
    run_ok({"sql", dir, "UPDATE B_Totalen SET VERLIEZEN = (SELECT SUM(BEDRAG) FROM Verliezen WHERE AANGEVER = '1' AND ID = :I) WHERE ID = :I", "I=" + who});
    run_ok({"sql", dir, "UPDATE P_Totalen SET VERLIEZEN = (SELECT SUM(BEDRAG) FROM Verliezen WHERE AANGEVER = '2' AND ID = :I) WHERE ID = :I", "I=" + who});
  }
  // A partner total that is empty: one without lines.
  run_ok({"sql", dir, "UPDATE P_Totalen SET VERLIEZEN = NULL WHERE VERLIEZEN = 0"});
}

void expect_same_tables(const std::string& a, const std::string& b) {
  for (const std::string& t : kTables) EXPECT_EQ(dump(a, t), dump(b, t)) << t << " differs between " << a << " and " << b;
}

TEST(LossdbCopy, DirectoryToDirectoryAndBackKeepsEveryRow) {
  Scratch s;
  std::string a = s.sub("a"), b = s.sub("b"), c = s.sub("c");
  make_source(a);
  Outcome there = lossdb({"copy", a, b});
  ASSERT_EQ(there.exit, 0) << there.err;
  EXPECT_NE(there.out.find("Verliezen.db: 250 rows copied"), std::string::npos) << there.out;
  EXPECT_NE(there.out.find("both hold the same rows"), std::string::npos) << there.out;
  run_ok({"copy", b, c});
  expect_same_tables(a, c);
  EXPECT_NE(dump(c, "Verliezen").find("Caf\xe9 \x80 't Hoekje,-1.2345,1"), std::string::npos);
  Outcome check = lossdb({"check", c});
  EXPECT_EQ(check.exit, 0) << check.err;
  // New rows at the destination get numbers after the copied ones.
  run_ok({"sql", c, "INSERT INTO Verliezen (ID, OMSCHRIJVING, BEDRAG, AANGEVER) VALUES (1, 'Nieuw', 5, '1')"});
  Outcome last = lossdb({"sql", c, "SELECT MAX(NR) FROM Verliezen"});
  EXPECT_NE(last.out.find("252"), std::string::npos) << last.out;
}

TEST(LossdbCopy, RefusedCopyChangesNothing) {
  Scratch s;
  std::string a = s.sub("a"), full = s.sub("full");
  make_source(a);
  run_ok({"seed", full, "--people", "3", "--lines", "4", "--seed", "1"});
  std::string before = dump(full, "Verliezen");

  Outcome onto_rows = lossdb({"copy", a, full});
  EXPECT_EQ(onto_rows.exit, 1);
  EXPECT_NE(onto_rows.err.find("holds rows already"), std::string::npos) << onto_rows.err;
  EXPECT_NE(onto_rows.err.find("Nothing was copied"), std::string::npos) << onto_rows.err;
  EXPECT_EQ(dump(full, "Verliezen"), before);

  Outcome no_source = lossdb({"copy", s.sub("missing"), s.sub("new")});
  EXPECT_EQ(no_source.exit, 1);
  EXPECT_FALSE(fs::exists(s.sub("new"))) << "a failed copy made its destination";

  // A directory with only some of the tables.
  fs::create_directories(s.sub("part"));
  for (const auto& e : fs::directory_iterator(a))
    if (e.path().stem() == "Belplichtige") fs::copy(e.path(), fs::path(s.sub("part")) / e.path().filename());
  Outcome partial = lossdb({"copy", s.sub("part"), s.sub("new")});
  EXPECT_EQ(partial.exit, 1);
  EXPECT_NE(partial.err.find("there is no table"), std::string::npos) << partial.err;
  EXPECT_FALSE(fs::exists(s.sub("new")));

  Outcome usage = lossdb({"copy", a});
  EXPECT_EQ(usage.exit, 2);
}

// The server's tables, emptied of the host's four: copy makes them anew.
// Empty when there is no server to use (the reason is in *why).
std::string fresh_server(std::string* why) {
  const char* dsn = std::getenv("VZ_PG_DSN_NATIVE");
  const char* cluster = std::getenv("VZ_PG_CLUSTER");
  if (!dsn || !*dsn || !cluster) {
    *why = "no database server: VZ_PG_DSN_NATIVE is not set (scripts/test starts the private PostgreSQL cluster)";
    return "";
  }
  Outcome drop = run_program(cluster, {"psql", "-c", "DROP TABLE IF EXISTS \"Belplichtige\", \"Verliezen\", \"B_Totalen\", \"P_Totalen\""});
  if (drop.exit != 0) {
    *why = "the database server does not answer: " + drop.err;
    return "";
  }
  return std::string("ODBC:") + dsn;
}

// To the server and back: the same rows, and lossdb check on the server finds
// the host's indexes and every total equal to its lines; a total changed
// behind the library's back is reported.
TEST(LossdbCopy, DirectoryToServerAndBackKeepsEveryRow) {
  std::string why;
  std::string server = fresh_server(&why);
  if (server.empty()) GTEST_SKIP() << why;
  Scratch s;
  std::string a = s.sub("a"), back = s.sub("back");
  make_source(a);
  Outcome there = lossdb({"copy", a, server});
  ASSERT_EQ(there.exit, 0) << there.err;
  EXPECT_NE(there.out.find("both hold the same rows"), std::string::npos) << there.out;
  expect_same_tables(a, server);

  Outcome check = lossdb({"check", server});
  EXPECT_EQ(check.exit, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("every total equals its lines"), std::string::npos) << check.out;

  run_ok({"copy", server, back});
  expect_same_tables(a, back);
  // A line added on the server after the move gets the next number.
  Outcome highest = lossdb({"sql", server, "SELECT MAX(NR) FROM Verliezen"});
  run_ok({"sql", server, "INSERT INTO Verliezen (ID, OMSCHRIJVING, BEDRAG, AANGEVER) VALUES (1, 'Na de verhuizing', 5, '1')"});
  Outcome after = lossdb({"sql", server, "SELECT MAX(NR) FROM Verliezen"});
  EXPECT_EQ(after.out, "MAX(NR)\n" + std::to_string(std::stoll(highest.out.substr(8)) + 1) + "\n") << highest.out;
  Outcome again = lossdb({"copy", a, server});
  EXPECT_EQ(again.exit, 1);
  EXPECT_NE(again.err.find("holds rows already"), std::string::npos) << again.err;

  run_ok({"sql", server, "UPDATE B_Totalen SET VERLIEZEN = 1 WHERE ID = 3"});
  Outcome wrong = lossdb({"check", server});
  EXPECT_EQ(wrong.exit, 1);
  EXPECT_NE(wrong.err.find("B_Totalen.db: ID 3 holds 1.00"), std::string::npos) << wrong.err;
  Outcome repair = lossdb({"repair", server});
  EXPECT_EQ(repair.exit, 1);
  EXPECT_NE(repair.err.find("Nothing was changed"), std::string::npos) << repair.err;
}

// A row the server refuses in the middle of the copy (here a rule the
// server's table has and the files do not): the error names the table and the
// row, and nothing of the copy is kept, not even the tables copied before it.
// Cases: the first row of an INSERT of many, one in the middle, the last row.
TEST(LossdbCopy, RowTheServerRefusesIsNamedAndNothingIsKept) {
  std::string why;
  std::string server = fresh_server(&why);
  if (server.empty()) GTEST_SKIP() << why;
  Scratch s;
  std::string a = s.sub("a");
  run_ok({"seed", a, "--people", "300", "--lines", "2500", "--seed", "3"});
  const char* cluster = std::getenv("VZ_PG_CLUSTER");
  for (int nr : {1, 1234, 2500}) {
    SCOPED_TRACE("refused NR " + std::to_string(nr));
    fresh_server(&why);
    run_ok({"create", server});
    Outcome rule = run_program(cluster, {"psql", "-c", "ALTER TABLE \"Verliezen\" ADD CHECK (\"NR\" <> " + std::to_string(nr) + ")"});
    ASSERT_EQ(rule.exit, 0) << rule.err;
    Outcome copy = lossdb({"copy", a, server});
    EXPECT_EQ(copy.exit, 1);
    EXPECT_NE(copy.err.find("Verliezen.db: regel " + std::to_string(nr) + " (NR " + std::to_string(nr) +
                            ") kon niet worden toegevoegd op de server"), std::string::npos) << copy.err;
    EXPECT_NE(copy.err.find("nothing was copied, the tables in " + server + " are empty"), std::string::npos) << copy.err;
    for (const std::string& t : kTables) EXPECT_EQ(dump(server, t).find('\n'), dump(server, t).size() - 1) << t << " holds rows";
  }
}

}  // namespace
