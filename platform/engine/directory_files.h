#pragma once
// Finding table files in a directory whatever the letter case of their names.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Names of the files (not folders) in a directory; empty when it cannot be read.
std::vector<std::string> list_directory(const std::string& directory);

// While one is alive on a thread, each directory is listed once and that
// listing serves every later search in it there: opening the several tables
// of one view then costs one listing instead of one per table. Meant for a
// short run of openings, as a file made by another program meanwhile is not
// seen. Scopes nest; creating a table drops its directory's listing.
class ListingScope {
 public:
  ListingScope();
  ~ListingScope();
  ListingScope(const ListingScope&) = delete;
  ListingScope& operator=(const ListingScope&) = delete;
};
// Drops a listing kept by a ListingScope, after files were made in directory.
void forget_listing(const std::string& directory);
// A number for the outermost ListingScope alive on this thread, another for
// each; 0 when none is. A file found inside one scope need not be looked for
// again inside the same scope (the scope's listing would still show it).
uint64_t listing_scope();
bool is_directory(const std::string& directory);
// The name as it stands on disk of the file named `name` in any letter case.
std::optional<std::string> find_file(const std::string& directory, const std::string& name);
std::string join_path(const std::string& directory, const std::string& name);
// "Verliezen" and "verliezen.DB" both give "verliezen" + ".db"-less stem.
std::string table_stem(const std::string& name);

}  // namespace engine
