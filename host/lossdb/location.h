#pragma once
// Where lossdb's tables are: a directory of Paradox tables, or a database on
// a server named "ODBC:<data source>", the same values an alias holds.
#include <memory>
#include <string>

namespace engine {
class Database;
}

namespace lossdb {

// True for "ODBC:<data source>".
bool names_server(const std::string& location);
// Creates the directory (and its parents) when it is missing; nothing for a
// server. Throws CommandError.
void make_directory(const std::string& location);
// Opens the directory or connects to the data source. Throws base::DbError.
std::shared_ptr<engine::Database> open_database(const std::string& location);

}  // namespace lossdb
