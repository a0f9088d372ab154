#include "src/support/launch_paths.h"

namespace support {

std::string DirectoryOf(const std::string& file_path) {
  size_t cut = file_path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : file_path.substr(0, cut + 1);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '\\') return dir + name;
  return dir + '\\' + name;
}

std::string HelpFilePathFor(const std::string& program_file) {
  return DirectoryOf(program_file) + "Zentra.chm";
}

std::string QuotedCommand(const std::string& path) { return '"' + path + '"'; }

}  // namespace support
