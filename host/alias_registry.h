#pragma once
// Registers a database alias the way the host program does: a string value
// named after the alias under HKEY_CURRENT_USER\Software\Zentra\Database\Aliases
// holding the directory. The library only reads it.

#include <string>

namespace host {

inline constexpr const char* kAliasesKey = "Software\\Zentra\\Database\\Aliases";

// Throws std::runtime_error naming the key and the Win32 error on failure.
void write_alias(const std::string& alias, const std::string& directory);

}  // namespace host
