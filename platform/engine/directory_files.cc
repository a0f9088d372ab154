#include "platform/engine/directory_files.h"

#include <atomic>
#include <map>

#include "platform/engine/names.h"
#include "platform/os/file_system.h"

namespace engine {
namespace {

// The listings kept while a ListingScope is alive on this thread. Only the
// nesting depth, the scope's number and a pointer are thread_local: a thread_local object with a
// destructor would pin the DLL (its destructor is registered through
// __cxa_thread_atexit, which takes a reference on the module until the thread
// ends), so FreeLibrary would not unload it. The outermost scope makes and
// frees the listings.
using Listings = std::map<std::string, std::vector<std::string>>;
thread_local int kept_depth = 0;
thread_local Listings* kept_listings = nullptr;
thread_local uint64_t kept_scope = 0;
std::atomic<uint64_t> scopes_begun{0};  // shared by the threads: each scope's number differs

std::vector<std::string> read_directory(const std::string& directory) { return os::file_system().list(directory); }

}  // namespace

ListingScope::ListingScope() {
  if (kept_depth == 0) {
    kept_listings = new Listings;
    kept_scope = ++scopes_begun;
  }
  ++kept_depth;
}

ListingScope::~ListingScope() {
  if (--kept_depth == 0) {
    delete kept_listings;
    kept_listings = nullptr;
    kept_scope = 0;
  }
}

uint64_t listing_scope() { return kept_scope; }

void forget_listing(const std::string& directory) {
  if (kept_listings != nullptr) kept_listings->erase(directory);
}

std::vector<std::string> list_directory(const std::string& directory) {
  if (kept_listings == nullptr) return read_directory(directory);
  auto it = kept_listings->find(directory);
  if (it == kept_listings->end()) it = kept_listings->emplace(directory, read_directory(directory)).first;
  return it->second;
}

bool is_directory(const std::string& directory) { return os::file_system().stat(directory).is_directory; }

// The name as asked is looked up first, which gives it as it stands on disk
// (on Windows in any letter case); a listing only when it is not there. A
// match through a Windows short (8.3) name is not the name asked for.
std::optional<std::string> find_file(const std::string& directory, const std::string& name) {
  if (auto on_disk = os::file_system().name_on_disk(join_path(directory, name)))
    if (same_name(*on_disk, name)) return on_disk;
  for (const auto& n : list_directory(directory))
    if (same_name(n, name)) return n;
  return std::nullopt;
}

std::string join_path(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  char last = directory.back();
  if (last == '/' || last == '\\') return directory + name;
  return directory + os::kPathSeparator + name;
}

std::string table_stem(const std::string& name) {
  if (name.size() > 3 && same_name(name.substr(name.size() - 3), ".db")) return name.substr(0, name.size() - 3);
  return name;
}

}  // namespace engine
