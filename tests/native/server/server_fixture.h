#pragma once
// The database server for the engine's tests: the ODBC data source that
// scripts/test (through scripts/pg-cluster) exports, VZ_PG_DSN_NATIVE for the
// native build and VZ_PG_DSN for the programs under Wine. Without it, or with
// the server not answering, the tests skip themselves and say why.
//
// The tests share the one database of the private cluster; each begins by
// dropping the host's four tables there, and CTest runs them one at a time
// (the resource lock "pg_database").
#include <gtest/gtest.h>

#include <string>

namespace servertest {

// The data source's name from the environment, empty when none is set.
std::string data_source(const char* native_variable = "VZ_PG_DSN_NATIVE", const char* windows_variable = "VZ_PG_DSN");
// "ODBC:" + data_source().
std::string location();
// Why the server cannot be used, empty when it can.
std::string unavailable();
// Drops the host's tables on the server, then makes them anew.
void fresh_host_tables();

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fresh_host_tables();
  }
};

}  // namespace servertest
