#include "tests/native/server/server_fixture.h"

#include <cstdlib>

#include "platform/base/errors.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/odbc/connection.h"

namespace servertest {

std::string data_source(const char* native_variable, const char* windows_variable) {
#ifdef _WIN32
  const char* name = std::getenv(windows_variable);
  (void)native_variable;
#else
  const char* name = std::getenv(native_variable);
  (void)windows_variable;
#endif
  return name ? name : "";
}

std::string location() { return "ODBC:" + data_source(); }

std::string unavailable() {
  if (data_source().empty())
    return "no database server: the ODBC data source is not set (scripts/test starts the private cluster and "
           "sets VZ_PG_DSN_NATIVE and VZ_PG_DSN; by hand: eval \"$(scripts/pg-cluster start >/dev/null; "
           "scripts/pg-cluster env)\")";
  try {
    odbc::Connection c(data_source(), odbc::Settings{});
  } catch (const std::exception& e) {
    return std::string("the database server does not answer: ") + e.what();
  }
  return "";
}

void fresh_host_tables() {
  {
    odbc::Connection c(data_source(), odbc::Settings{});
    c.run("DROP TABLE IF EXISTS \"Belplichtige\", \"Verliezen\", \"B_Totalen\", \"P_Totalen\"", "drop");
  }
  engine::create_host_tables(*engine::Database::open_location(location()));
}

}  // namespace servertest
