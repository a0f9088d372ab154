#include "platform/engine/lock_file.h"

#include <cstdio>

#include "platform/base/errors.h"
#include "platform/engine/dbi.h"
#include "platform/engine/directory_files.h"
#include "platform/engine/names.h"

namespace engine {
namespace {

// The locked bytes lie far beyond the state record: Windows locks keep
// other handles from reading locked bytes, and the state must stay readable.
constexpr uint64_t kLockBase = 0x40000000ull;
constexpr size_t kStateSize = 16;

int& wait_ms() {
  static int ms = 5000;
  return ms;
}

uint64_t offset_of(LockFile::Lock which) {
  switch (which) {
    case LockFile::Lock::Writer: return kLockBase;
    case LockFile::Lock::Reader: return kLockBase + 1;
    default: return kLockBase + 2;
  }
}

std::string describe(LockFile::Lock which) {
  switch (which) {
    case LockFile::Lock::Writer: return "another program is changing it";
    case LockFile::Lock::Reader: return "another program is reading or saving it";
    default: return "another program is waiting to read it";
  }
}

// Two names of one folder (a link, another spelling) count as the same, and
// so do names that differ only in letter case.
bool same_directory(const std::string& a, const std::string& b) {
  return os::file_system().same_directory(a, b) || same_name(a, b);
}

}  // namespace

void set_lock_wait_ms(int ms) { wait_ms() = ms < 0 ? 0 : ms; }
int lock_wait_ms() { return wait_ms(); }

std::string lock_file_path(const std::string& directory, const std::string& file_name) {
  const std::string& net = net_file_dir();
  if (net.empty() || same_directory(net, directory)) return join_path(directory, file_name + ".lck");
  uint32_t h = 2166136261u;  // FNV-1a over the table's directory
  for (char c : upper_name(directory)) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  char tag[9];
  std::snprintf(tag, sizeof tag, "%08X", static_cast<unsigned>(h));
  return join_path(net, file_name + "." + tag + ".lck");
}

void LockFile::lock(Lock which, bool exclusive, const std::string& what) {
  if (try_lock(which, exclusive)) return;
  before_lock_wait();
  if (try_lock(which, exclusive)) return;
  os::FileSystem& fs = os::file_system();
  const uint64_t deadline = fs.now_ms() + static_cast<uint64_t>(wait_ms());
  int pause = 1;
  while (fs.now_ms() < deadline) {
    fs.sleep_ms(pause);
    if (try_lock(which, exclusive)) return;
    pause = pause < 8 ? pause * 2 : 8;
  }
  throw base::DbError(label_ + ": table is in use, " + describe(which) + "; cannot " + what + " (waited " +
                          std::to_string(wait_ms() / 1000.0).substr(0, 4) + " s for " + path_ + ")",
                      DBIERR_LOCKED);
}

LockFile::LockFile(const std::string& path, const std::string& table_label) : path_(path), label_(table_label) {
  os::FileSystem& fs = os::file_system();
  os::OpenOptions options;
  options.mode = os::OpenMode::OpenOrCreate;
  options.others_may_delete = true;
  os::Error error;
  file_ = fs.open(path, options, error);
  if (!file_ && error == os::Error::IsDirectory)
    throw base::DbError(label_ + ": the lock file " + path + " is a directory; remove it", DBIERR_LOCKED);
  if (!file_) {
    options.mode = os::OpenMode::ReadOnly;
    file_ = fs.open(path, options, error);
  }
  if (!file_) return;
  // A new lock file gets its state record as zeros (extending keeps what
  // another process may have written meanwhile); only then can it be mapped.
  uint64_t size = 0;
  if (file_->size(size) == os::Error::None && size < kStateSize) {
    if (file_->truncate(kStateSize) != os::Error::None) return;
  }
  state_map_ = file_->map_for_reading(kStateSize);
}

LockFile::~LockFile() = default;

bool LockFile::try_lock(Lock which, bool exclusive) {
  if (!file_) return true;
  return file_->try_lock(offset_of(which), exclusive);
}

void LockFile::unlock(Lock which) {
  if (file_) file_->unlock(offset_of(which));
}

LockFile::State LockFile::read_state() {
  State s;
  if (!file_) return s;
  uint8_t b[kStateSize] = {};
  if (state_map_) {
    for (size_t i = 0; i < kStateSize; ++i) b[i] = state_map_[i];
  } else {
    // A lock file shorter than its record (one only read) reads as zeros.
    file_->read_at(0, b, kStateSize);
  }
  for (int i = 0; i < 8; ++i) s.counter |= static_cast<uint64_t>(b[i]) << (8 * i);
  s.saving = b[8] != 0;
  return s;
}

void LockFile::write_state(const State& state) {
  if (!file_) return;
  uint8_t b[kStateSize] = {};
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(state.counter >> (8 * i));
  b[8] = state.saving ? 1 : 0;
  const os::Error e = file_->write_at(0, b, kStateSize);
  if (e != os::Error::None)
    throw base::DbError(label_ + ": cannot write the lock file " + path_ + " (" + os::describe(e) + ")",
                        e == os::Error::NoSpace ? DBIERR_DISKFULL : DBIERR_WRITEERR);
}

}  // namespace engine
