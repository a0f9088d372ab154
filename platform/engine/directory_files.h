#pragma once
// Finding table files in a directory whatever the letter case of their names.
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Names of the files (not folders) in a directory; empty when it cannot be read.
std::vector<std::string> list_directory(const std::string& directory);
bool is_directory(const std::string& directory);
// The name as it stands on disk of the file named `name` in any letter case.
std::optional<std::string> find_file(const std::string& directory, const std::string& name);
std::string join_path(const std::string& directory, const std::string& name);
// "Verliezen" and "verliezen.DB" both give "verliezen" + ".db"-less stem.
std::string table_stem(const std::string& name);

}  // namespace engine
