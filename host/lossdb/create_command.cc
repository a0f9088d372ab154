#include "host/lossdb/commands.h"
#include "host/lossdb/location.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"

namespace lossdb {

void create_tables(const std::string& dir) {
  make_directory(dir);
  auto db = open_database(dir);
  // Look before writing, so a refused create leaves the directory as it was.
  for (const engine::HostTable& table : engine::host_table_schemas()) {
    if (db->table_exists(table.name)) {
      throw CommandError(table.name + " already exists in " + dir + "; create makes new tables only");
    }
  }
  for (const engine::HostTable& table : engine::host_table_schemas()) db->create_table(table.name, table.schema);
}

}  // namespace lossdb
