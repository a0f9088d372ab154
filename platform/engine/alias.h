#pragma once
// Database aliases: a name that stands for a directory of tables, or, when
// its value begins "ODBC:" followed by the name of an ODBC data source, for
// the database that data source reaches (see server_database.h).
//
// On Windows the aliases are string values under the current user's key
// Software\Zentra\Database\Aliases (value name = alias, data = directory).
// Elsewhere, and in tests, define_alias() puts a name into this process's
// table, which is consulted first everywhere.
#include <optional>
#include <string>

namespace engine {

void define_alias(const std::string& name, const std::string& directory);
void forget_alias(const std::string& name);
std::optional<std::string> resolve_alias(const std::string& name);

}  // namespace engine
