// Stands in for sql_command.cc in builds without the local-SQL layer.
#include "host/lossdb/commands.h"

namespace lossdb {

void run_sql(const std::string&, const std::string&, const std::vector<SqlParameter>&, std::ostream&) {
  throw CommandError("sql is not available in this build (no local-SQL layer)");
}

std::vector<std::string> check_server_tables(const std::string&, std::ostream&) {
  throw CommandError("check on a database server is not available in this build (no local-SQL layer)");
}

}  // namespace lossdb
