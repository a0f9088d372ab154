#pragma once
// The bytes of every file of a table folder, to show that a failure path left
// each file as it was. Lock files come and go with any opening and hold no
// table data, so they are left out, as is anything that is not a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace store_test {

using FileBytes = std::map<std::string, std::string>;

inline FileBytes FilesOf(const std::string& dir) {
  FileBytes files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".lck") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// Fails for every file of `before` that is gone or changed in `after`, and
// for every file of `after` that is new.
inline void ExpectUnchanged(const FileBytes& before, const FileBytes& after) {
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it == after.end()) {
      ADD_FAILURE() << name << " is gone";
      continue;
    }
    EXPECT_TRUE(it->second == bytes) << name << " changed";
  }
  for (const auto& [name, bytes] : after) EXPECT_TRUE(before.count(name)) << name << " is new";
}

}  // namespace store_test
