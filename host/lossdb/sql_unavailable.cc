// Stands in for sql_command.cc in builds without the local-SQL layer.
#include "host/lossdb/commands.h"

namespace lossdb {

void run_sql(const std::string&, const std::string&, const std::vector<SqlParameter>&, std::ostream&) {
  throw CommandError("sql is not available in this build (no local-SQL layer)");
}

}  // namespace lossdb
