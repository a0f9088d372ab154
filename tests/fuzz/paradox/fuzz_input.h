#pragma once
// The fuzz input for the Paradox readers and how it is taken apart.
//
// Byte 0 chooses what is exercised (see paradox_fuzz.h); the rest is a list
// of files, each written as one byte naming its extension (kExtensions, taken
// modulo their number), a 32-bit little-endian length and that many bytes.
// A length past the end takes what is left, so every input means something.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The last two are the table's rollback journal: as a file, and as a
// symbolic link (kJournalLink) to a file outside the directory that holds
// the bytes; no input may change a file outside.
inline const char* const kJournalLink = ".DB.jnl (link)";
inline const std::vector<std::string>& extensions() {
  static const std::vector<std::string> list = {".DB",  ".PX",  ".XG0",   ".YG0",       ".X02",
                                                ".Y02", ".X03", ".Y03", ".DB.jnl", kJournalLink};
  return list;
}

struct FuzzFile {
  std::string extension;
  std::vector<uint8_t> bytes;
};

struct FuzzInput {
  uint8_t mode = 0;
  std::vector<FuzzFile> files;  // later files of the same extension replace earlier ones
};

FuzzInput split_input(const uint8_t* data, size_t size);
// The inverse, for building corpus files from real tables.
std::vector<uint8_t> join_input(const FuzzInput& input);

}  // namespace fuzz
