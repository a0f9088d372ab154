#include "src/entry/disk_full_setting.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/file_system.h"

namespace entry {

namespace {

// The system's own file calls, but for writes while the flag file exists.
class SwitchedDisk : public os::FileSystem {
 public:
  SwitchedDisk(os::FileSystem& system, std::string flag) : system_(system), flag_(std::move(flag)) {}

  bool full() { return system_.stat(flag_).exists; }

  std::unique_ptr<os::File> open(const std::string& path, const os::OpenOptions& options, os::Error& error) override;
  os::FileInfo stat(const std::string& path) override { return system_.stat(path); }
  std::vector<std::string> list(const std::string& directory) override { return system_.list(directory); }
  std::optional<std::string> name_on_disk(const std::string& path) override { return system_.name_on_disk(path); }
  os::Error remove(const std::string& path) override { return system_.remove(path); }
  os::Error rename(const std::string& from, const std::string& to) override { return system_.rename(from, to); }
  void sync_directory(const std::string& directory) override { system_.sync_directory(directory); }
  bool same_directory(const std::string& a, const std::string& b) override { return system_.same_directory(a, b); }
  uint64_t now_ms() override { return system_.now_ms(); }
  void sleep_ms(int ms) override { system_.sleep_ms(ms); }

 private:
  os::FileSystem& system_;
  const std::string flag_;
};

// A file of the system whose writes and growth fail while the disk is full.
class SwitchedFile : public os::File {
 public:
  SwitchedFile(std::unique_ptr<os::File> file, SwitchedDisk& disk) : file_(std::move(file)), disk_(disk) {}

  os::Error read_at(uint64_t offset, void* to, size_t n) override { return file_->read_at(offset, to, n); }
  os::Error write_at(uint64_t offset, const void* from, size_t n) override {
    if (disk_.full()) return os::Error::NoSpace;
    return file_->write_at(offset, from, n);
  }
  os::Error size(uint64_t& out) override { return file_->size(out); }
  os::Error truncate(uint64_t size) override {
    uint64_t now = 0;
    if (disk_.full() && file_->size(now) == os::Error::None && size > now) return os::Error::NoSpace;
    return file_->truncate(size);
  }
  os::Error sync() override { return file_->sync(); }
  bool try_lock(uint64_t offset, bool exclusive) override { return file_->try_lock(offset, exclusive); }
  void unlock(uint64_t offset) override { file_->unlock(offset); }
  const volatile uint8_t* map_for_reading(size_t n) override { return file_->map_for_reading(n); }
  bool still_linked() override { return file_->still_linked(); }

 private:
  std::unique_ptr<os::File> file_;
  SwitchedDisk& disk_;
};

std::unique_ptr<os::File> SwitchedDisk::open(const std::string& path, const os::OpenOptions& options,
                                             os::Error& error) {
  std::unique_ptr<os::File> file = system_.open(path, options, error);
  if (!file) return file;
  return std::make_unique<SwitchedFile>(std::move(file), *this);
}

SwitchedDisk* installed = nullptr;

}  // namespace

void install_disk_full_setting() {
  const char* flag = std::getenv(kDiskFullVariable);
  if (installed || flag == nullptr || *flag == '\0') return;
  installed = new SwitchedDisk(os::system_file_system(), flag);
  os::set_file_system(installed);
}

}  // namespace entry
