// The stand-in host's command line: what it accepts and the message it gives
// for what it does not.
#include "host/host_arguments.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(HostArguments, ReadsEveryOption) {
  host::HostArguments a = host::parse_host_arguments(
      {"--rect", "-5", "10", "800", "600", "--declarant", "2", "--id", "7", "--db", "Z:\\data"});
  EXPECT_EQ(a.database_directory, "Z:\\data");
  EXPECT_EQ(a.belastingplichtige_id, 7);
  EXPECT_EQ(a.declarant, 2);
  EXPECT_EQ(a.left, -5);
  EXPECT_EQ(a.top, 10);
  EXPECT_EQ(a.right, 800);
  EXPECT_EQ(a.bottom, 600);
  EXPECT_FALSE(a.timing);
  EXPECT_TRUE(host::parse_host_arguments({"--db", "C:\\db", "--id", "1", "--timing"}).timing);
}

TEST(HostArguments, DefaultsDeclarantAndRectangle) {
  host::HostArguments a = host::parse_host_arguments({"--db", "C:\\db", "--id", "-2147483648"});
  EXPECT_EQ(a.belastingplichtige_id, INT32_MIN);
  EXPECT_EQ(a.declarant, 1);
  EXPECT_EQ(a.left, 100);
  EXPECT_EQ(a.bottom, 580);
}

TEST(HostArguments, RejectsBadInputNamingTheArgument) {
  struct Case {
    Args args;
    const char* message_part;
  };
  const Case cases[] = {
      {{}, "--db is required"},
      {{"--db", "x"}, "--id is required"},
      {{"--id", "7"}, "--db is required"},
      {{"--db"}, "--db: value missing"},
      {{"--db", "", "--id", "1"}, "--db: empty"},
      {{"--db", "x", "--id", "7x"}, "--id: not a 32-bit integer"},
      {{"--db", "x", "--id", ""}, "--id: empty"},
      {{"--db", "x", "--id", "2147483648"}, "--id: not a 32-bit integer"},
      {{"--db", "x", "--id", "1", "--declarant", "one"}, "--declarant"},
      {{"--db", "x", "--id", "1", "--rect", "1", "2", "3"}, "--rect: value missing"},
      {{"--db", "x", "--id", "1", "--verbose"}, "unknown argument '--verbose'"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    try {
      host::parse_host_arguments(c.args);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

}  // namespace
