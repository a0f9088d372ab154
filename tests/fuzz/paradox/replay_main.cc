// Feeds every file of the fuzz corpus to the same entry as the fuzzer, so
// that the corpus is a regression test in every build, with or without clang:
//   paradox_corpus_replay DIR...
// A fault aborts (the failing file is named first); otherwise exits 0.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/paradox/paradox_fuzz.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: paradox_corpus_replay DIR...\n");
    return 2;
  }
  size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
      std::ifstream in(path, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::fprintf(stderr, "%s\n", path.filename().string().c_str());
      fuzz::run_paradox_input(bytes.data(), bytes.size());
      ++count;
    }
  }
  std::printf("replayed %zu corpus files without a fault\n", count);
  return count > 0 ? 0 : 1;
}
