#include "host/lossdb/arguments.h"

#include <gtest/gtest.h>

namespace lossdb {
namespace {

TEST(ParseArguments, TakesEachCommand) {
  Invocation create = parse_arguments({"create", "/tmp/db"});
  EXPECT_EQ(create.command, Command::Create);
  EXPECT_EQ(create.dir, "/tmp/db");

  Invocation seed = parse_arguments({"seed", "d", "--people", "10", "--lines", "1000000", "--seed", "42"});
  EXPECT_EQ(seed.command, Command::Seed);
  EXPECT_EQ(seed.seed.people, 10);
  EXPECT_EQ(seed.seed.lines, 1000000);
  EXPECT_EQ(seed.seed.seed, 42u);

  Invocation defaults = parse_arguments({"seed", "d"});
  EXPECT_GT(defaults.seed.people, 0);
  EXPECT_GT(defaults.seed.lines, 0);

  Invocation dump = parse_arguments({"dump", "d", "verliezen.DB"});
  EXPECT_EQ(dump.command, Command::Dump);
  EXPECT_EQ(dump.table, "verliezen.DB");

  Invocation sql = parse_arguments({"sql", "d", "UPDATE x SET a = :A", "A=1"});
  EXPECT_EQ(sql.command, Command::Sql);
  EXPECT_EQ(sql.statement, "UPDATE x SET a = :A");
  ASSERT_EQ(sql.parameters.size(), 1u);

  EXPECT_EQ(parse_arguments({"check", "d"}).command, Command::Check);
  EXPECT_EQ(parse_arguments({"--help"}).command, Command::Help);
}

TEST(ParseArguments, RefusesWhatItCannotTake) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate", "d"},
      {"create"},
      {"create", ""},
      {"create", "d", "extra"},
      {"check"},
      {"dump", "d"},
      {"dump", "d", "t", "extra"},
      {"sql", "d"},
      {"sql", "d", "SELECT 1", "novalue"},
      {"seed", "d", "--people"},
      {"seed", "d", "--people", "-1"},
      {"seed", "d", "--people", "ten"},
      {"seed", "d", "--people", "3000000000"},  // IDs are 32-bit
      {"seed", "d", "--lines", "1.5"},
      {"seed", "d", "--rows", "5"},
      {"seed", "d", "--people", "0", "--lines", "5"},
  };
  for (const auto& args : bad) {
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    EXPECT_THROW(parse_arguments(args), UsageError) << shown;
  }
}

TEST(ParseSqlParameter, GuessesTheKindUnlessTold) {
  struct Case {
    const char* arg;
    const char* name;
    engine::Value value;
  } cases[] = {
      {"IDD=7", "IDD", engine::Value(int64_t{7})}, {"IDD=-7", "IDD", engine::Value(int64_t{-7})},
      {"X=12.5", "X", engine::Value(12.5)},        {"NAAM=de Vries", "NAAM", engine::Value("de Vries")},
      {"NAAM=", "NAAM", engine::Value("")},        {"EQ=a=b", "EQ", engine::Value("a=b")},
      {"IDNR:text=1", "IDNR", engine::Value("1")}, {"N:int=5", "N", engine::Value(int64_t{5})},
      {"F:float=5", "F", engine::Value(5.0)},      {"Z:null", "Z", engine::Value()},
  };
  for (const Case& c : cases) {
    SqlParameter p = parse_sql_parameter(c.arg);
    EXPECT_EQ(p.name, c.name) << c.arg;
    EXPECT_TRUE(p.value == c.value) << c.arg;
  }
  for (const char* bad : {"=5", "N:int=x", "F:float=", "Z:null=3", "K:date=1", "plain"}) {
    EXPECT_THROW(parse_sql_parameter(bad), UsageError) << bad;
  }
}

TEST(ParseSqlParameter, RefusesNumbersThatAreNotFinite) {
  for (const char* bad : {"B=nan", "B=NaN", "B=-nan", "B=inf", "B=+inf", "B=-Infinity", "B:float=nan", "B:float=inf"}) {
    try {
      parse_sql_parameter(bad);
      ADD_FAILURE() << bad << " was taken";
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find("parameter B is not a finite number"), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(parse_sql_parameter("B:text=nan").value == engine::Value("nan"));
}

}  // namespace
}  // namespace lossdb
