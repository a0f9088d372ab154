#include <filesystem>
#include <system_error>

#include "host/lossdb/commands.h"
#include "host/lossdb/host_schemas.h"
#include "platform/engine/database.h"

namespace lossdb {

void create_tables(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw CommandError("cannot create the directory " + dir + ": " + ec.message());
  auto db = engine::Database::open_directory(dir);
  // Look before writing, so a refused create leaves the directory as it was.
  for (const HostTable& table : host_tables()) {
    if (db->table_exists(table.name)) {
      throw CommandError(table.name + " already exists in " + dir + "; create makes new tables only");
    }
  }
  for (const HostTable& table : host_tables()) db->create_table(table.name, table.schema);
}

}  // namespace lossdb
