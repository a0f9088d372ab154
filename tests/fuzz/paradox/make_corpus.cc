// Builds seed inputs for the Paradox fuzzer from real tables:
//   make_paradox_corpus OUT_DIR TABLE_DIR...
// Every table in each TABLE_DIR (its .DB with the index files that share its
// name) becomes one input per mode, named <table>-<mode>.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/fuzz/paradox/fuzz_input.h"

namespace fs = std::filesystem;

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<uint8_t> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Only the files a mode reads, so that the seeds stay small: the header
// alone for mode 0, the data file and its index for mode 1, the secondary
// index pair for mode 2, everything for the engine.
fuzz::FuzzInput inputs_for_mode(const fuzz::FuzzInput& all, uint8_t mode) {
  fuzz::FuzzInput part;
  part.mode = mode;
  for (const fuzz::FuzzFile& f : all.files) {
    switch (mode % 4) {
      case 0:
        if (f.extension == ".DB" && f.bytes.size() >= 4) {
          size_t header = static_cast<size_t>(f.bytes[2] | (f.bytes[3] << 8));
          part.files.push_back({f.extension, {f.bytes.begin(), f.bytes.begin() + std::min(header, f.bytes.size())}});
        }
        break;
      case 1:
        if (f.extension == ".DB" || f.extension == ".PX") part.files.push_back(f);
        break;
      case 2:
        if (f.extension == ".XG0" || f.extension == ".YG0") part.files.push_back(f);
        break;
      default:
        part.files.push_back(f);
    }
  }
  return part;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_paradox_corpus OUT_DIR TABLE_DIR...\n");
    return 2;
  }
  fs::create_directories(argv[1]);
  for (int d = 2; d < argc; ++d) {
    std::map<std::string, std::vector<fs::path>> tables;  // upper-case stem -> its files
    for (const auto& entry : fs::directory_iterator(argv[d])) {
      tables[upper(entry.path().stem().string())].push_back(entry.path());
    }
    for (auto& [stem, files] : tables) {
      fuzz::FuzzInput input;
      bool has_data = false;
      for (const fs::path& p : files) {
        std::string ext = upper(p.extension().string());
        const auto& known = fuzz::extensions();
        if (std::find(known.begin(), known.end(), ext) == known.end()) continue;
        has_data = has_data || ext == ".DB";
        input.files.push_back({ext, read_all(p)});
      }
      if (!has_data) continue;
      // The data file first: mode 0 parses the first file's header.
      std::stable_sort(input.files.begin(), input.files.end(), [](const fuzz::FuzzFile& a, const fuzz::FuzzFile& b) {
        return a.extension == ".DB" && b.extension != ".DB";
      });
      for (uint8_t mode : {0x00, 0x01, 0x02, 0x03, 0x73, 0x83}) {
        fuzz::FuzzInput part = inputs_for_mode(input, mode);
        if (part.files.empty()) continue;
        std::vector<uint8_t> bytes = fuzz::join_input(part);
        char name[64];
        std::snprintf(name, sizeof name, "-%02x", mode);
        std::ofstream out(fs::path(argv[1]) / (stem + name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      }
    }
  }
  return 0;
}
