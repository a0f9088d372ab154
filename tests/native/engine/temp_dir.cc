#include "tests/native/engine/temp_dir.h"

#include <atomic>
#include <filesystem>
#include <random>

namespace enginetest {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path() /
              ("vz_engine_" + std::to_string(rd()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(base);
  path_ = base.string();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace enginetest
