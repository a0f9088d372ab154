#include "platform/engine/directory_files.h"

#include <filesystem>
#include <system_error>

#include "platform/engine/names.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace engine {

#ifdef _WIN32
// The ANSI functions, like fopen, so names in the Windows code page match.
std::vector<std::string> list_directory(const std::string& directory) {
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

bool is_directory(const std::string& directory) {
  DWORD attributes = GetFileAttributesA(directory.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
#else
std::vector<std::string> list_directory(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (it->is_regular_file(ec2)) names.push_back(it->path().filename().string());
  }
  return names;
}

bool is_directory(const std::string& directory) {
  std::error_code ec;
  return std::filesystem::is_directory(directory, ec);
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
  std::error_code ec;
  if (std::filesystem::is_regular_file(join_path(directory, name), ec)) return name;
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
