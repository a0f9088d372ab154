#include "host/lossdb/location.h"

#include <filesystem>
#include <system_error>

#include "host/lossdb/commands.h"
#include "platform/engine/database.h"
#include "platform/engine/server_database.h"

namespace lossdb {

bool names_server(const std::string& location) { return engine::names_data_source(location); }

void make_directory(const std::string& location) {
  if (names_server(location)) return;
  std::error_code ec;
  std::filesystem::create_directories(location, ec);
  if (ec) throw CommandError("cannot create the directory " + location + ": " + ec.message());
}

std::shared_ptr<engine::Database> open_database(const std::string& location) {
  return engine::Database::open_location(location);
}

}  // namespace lossdb
