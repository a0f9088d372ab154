#include "platform/engine/directory_files.h"

#include <map>

#include "platform/engine/names.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace engine {
namespace {

// The listings kept while a ListingScope is alive on this thread. Only the
// nesting depth and a pointer are thread_local: a thread_local object with a
// destructor would pin the DLL (its destructor is registered through
// __cxa_thread_atexit, which takes a reference on the module until the thread
// ends), so FreeLibrary would not unload it. The outermost scope makes and
// frees the listings.
using Listings = std::map<std::string, std::vector<std::string>>;
thread_local int kept_depth = 0;
thread_local Listings* kept_listings = nullptr;

#ifdef _WIN32
// The ANSI functions, like fopen, so names in the Windows code page match.
std::vector<std::string> read_directory(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(join_path(directory, "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}
#else
std::vector<std::string> read_directory(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir)) {
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      regular = ::stat(join_path(directory, e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names.push_back(e->d_name);
  }
  ::closedir(dir);
  return names;
}
#endif

}  // namespace

ListingScope::ListingScope() {
  if (kept_depth == 0) kept_listings = new Listings;
  ++kept_depth;
}

ListingScope::~ListingScope() {
  if (--kept_depth == 0) {
    delete kept_listings;
    kept_listings = nullptr;
  }
}

void forget_listing(const std::string& directory) {
  if (kept_listings != nullptr) kept_listings->erase(directory);
}

std::vector<std::string> list_directory(const std::string& directory) {
  if (kept_listings == nullptr) return read_directory(directory);
  auto it = kept_listings->find(directory);
  if (it == kept_listings->end()) it = kept_listings->emplace(directory, read_directory(directory)).first;
  return it->second;
}

#ifdef _WIN32
bool is_directory(const std::string& directory) {
  DWORD attributes = GetFileAttributesA(directory.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
#else
bool is_directory(const std::string& directory) {
  struct stat st;
  return ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
#endif

#ifdef _WIN32
// Asking for the one name gives it as it stands on disk, without a listing.
std::optional<std::string> find_file(const std::string& directory, const std::string& name) {
  WIN32_FIND_DATAA data;
  if (name.find_first_of("*?") == std::string::npos) {
    HANDLE find = FindFirstFileA(join_path(directory, name).c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      FindClose(find);
      // A match through the short (8.3) name is not the name asked for.
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && same_name(data.cFileName, name))
        return std::string(data.cFileName);
    }
  }
  for (const auto& n : list_directory(directory))
    if (same_name(n, name)) return n;
  return std::nullopt;
}
#else
// The name exactly as asked is looked at first; a listing only when it is not there.
std::optional<std::string> find_file(const std::string& directory, const std::string& name) {
  struct stat st;
  if (::stat(join_path(directory, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return name;
  for (const auto& n : list_directory(directory))
    if (same_name(n, name)) return n;
  return std::nullopt;
}
#endif

std::string join_path(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  char last = directory.back();
  if (last == '/' || last == '\\') return directory + name;
#ifdef _WIN32
  return directory + "\\" + name;
#else
  return directory + "/" + name;
#endif
}

std::string table_stem(const std::string& name) {
  if (name.size() > 3 && same_name(name.substr(name.size() - 3), ".db")) return name.substr(0, name.size() - 3);
  return name;
}

}  // namespace engine
