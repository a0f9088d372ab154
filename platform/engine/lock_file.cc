#include "platform/engine/lock_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/base/errors.h"
#include "platform/engine/dbi.h"
#include "platform/engine/directory_files.h"
#include "platform/engine/names.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

#ifdef _WIN32
// The full path with one kind of separator and no separator at the end, so
// that C:\Data, c:/data/ and C:\Data\ (any case) compare equal by name.
std::string full_directory_name(const std::string& dir) {
  char full[MAX_PATH * 2];
  DWORD n = GetFullPathNameA(dir.c_str(), sizeof full, full, nullptr);
  std::string out = (n > 0 && n < sizeof full) ? std::string(full, n) : dir;
  for (char& c : out)
    if (c == '/') c = '\\';
  while (out.size() > 3 && out.back() == '\\') out.pop_back();
  return out;
}

// std::filesystem::equivalent does not work with mingw (no inode numbers),
// so the two directories are compared by their full names.
bool same_directory(const std::string& a, const std::string& b) {
  return same_name(full_directory_name(a), full_directory_name(b));
}
#else
bool same_directory(const std::string& a, const std::string& b) {
  try {
    std::error_code ec;
    if (std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), ec)) return true;
  } catch (...) {
    // A name the file system layer cannot convert: compare the names.
  }
  return same_name(a, b);
}
#endif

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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms());
  int pause = 1;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    if (try_lock(which, exclusive)) return;
    pause = pause < 8 ? pause * 2 : 8;
  }
  throw base::DbError(label_ + ": table is in use, " + describe(which) + "; cannot " + what + " (waited " +
                          std::to_string(wait_ms() / 1000.0).substr(0, 4) + " s for " + path_ + ")",
                      DBIERR_LOCKED);
}

#ifdef _WIN32

LockFile::LockFile(const std::string& path, const std::string& table_label) : path_(path), label_(table_label) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD attributes = h == INVALID_HANDLE_VALUE ? GetFileAttributesA(path.c_str()) : INVALID_FILE_ATTRIBUTES;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    throw base::DbError(label_ + ": the lock file " + path + " is a directory; remove it", DBIERR_LOCKED);
  handle_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
}

LockFile::~LockFile() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

bool LockFile::try_lock(Lock which, bool exclusive) {
  if (!handle_) return true;
  OVERLAPPED ov{};
  const uint64_t at = offset_of(which);
  ov.Offset = static_cast<DWORD>(at);
  ov.OffsetHigh = static_cast<DWORD>(at >> 32);
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  return LockFileEx(static_cast<HANDLE>(handle_), flags, 0, 1, 0, &ov) != 0;
}

void LockFile::unlock(Lock which) {
  if (!handle_) return;
  OVERLAPPED ov{};
  const uint64_t at = offset_of(which);
  ov.Offset = static_cast<DWORD>(at);
  ov.OffsetHigh = static_cast<DWORD>(at >> 32);
  UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &ov);
}

LockFile::State LockFile::read_state() {
  State s;
  if (!handle_) return s;
  uint8_t b[kStateSize] = {};
  OVERLAPPED ov{};
  DWORD got = 0;
  ReadFile(static_cast<HANDLE>(handle_), b, kStateSize, &got, &ov);
  for (int i = 0; i < 8; ++i) s.counter |= static_cast<uint64_t>(b[i]) << (8 * i);
  s.saving = b[8] != 0;
  return s;
}

void LockFile::write_state(const State& state) {
  if (!handle_) return;
  uint8_t b[kStateSize] = {};
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(state.counter >> (8 * i));
  b[8] = state.saving ? 1 : 0;
  OVERLAPPED ov{};
  DWORD put = 0;
  if (!WriteFile(static_cast<HANDLE>(handle_), b, kStateSize, &put, &ov) || put != kStateSize)
    throw base::DbError(label_ + ": cannot write the lock file " + path_);
}

#else

LockFile::LockFile(const std::string& path, const std::string& table_label) : path_(path), label_(table_label) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0 && errno == EISDIR)
    throw base::DbError(label_ + ": the lock file " + path + " is a directory; remove it", DBIERR_LOCKED);
  if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  // A new lock file gets its state record as zeros (extending keeps what
  // another process may have written meanwhile); only then can it be mapped.
  struct stat st;
  if (::fstat(fd_, &st) == 0 && st.st_size < static_cast<off_t>(kStateSize)) {
    if (::ftruncate(fd_, kStateSize) != 0) return;
  }
  void* map = ::mmap(nullptr, kStateSize, PROT_READ, MAP_SHARED, fd_, 0);
  if (map != MAP_FAILED) state_map_ = static_cast<const volatile uint8_t*>(map);
}

LockFile::~LockFile() {
  if (state_map_) ::munmap(const_cast<uint8_t*>(state_map_), kStateSize);
  if (fd_ >= 0) ::close(fd_);
}

namespace {
int set_lock(int fd, short type, uint64_t at) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(at);
  fl.l_len = 1;
#ifdef F_OFD_SETLK
  return ::fcntl(fd, F_OFD_SETLK, &fl);
#else
  return ::fcntl(fd, F_SETLK, &fl);
#endif
}
}  // namespace

bool LockFile::try_lock(Lock which, bool exclusive) {
  if (fd_ < 0) return true;
  return set_lock(fd_, exclusive ? F_WRLCK : F_RDLCK, offset_of(which)) == 0;
}

void LockFile::unlock(Lock which) {
  if (fd_ >= 0) set_lock(fd_, F_UNLCK, offset_of(which));
}

LockFile::State LockFile::read_state() {
  State s;
  if (fd_ < 0) return s;
  uint8_t b[kStateSize] = {};
  if (state_map_) {
    for (size_t i = 0; i < kStateSize; ++i) b[i] = state_map_[i];
  } else if (::pread(fd_, b, kStateSize, 0) < 0) {
    return s;
  }
  for (int i = 0; i < 8; ++i) s.counter |= static_cast<uint64_t>(b[i]) << (8 * i);
  s.saving = b[8] != 0;
  return s;
}

void LockFile::write_state(const State& state) {
  if (fd_ < 0) return;
  uint8_t b[kStateSize] = {};
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(state.counter >> (8 * i));
  b[8] = state.saving ? 1 : 0;
  if (::pwrite(fd_, b, kStateSize, 0) != static_cast<ssize_t>(kStateSize))
    throw base::DbError(label_ + ": cannot write the lock file " + path_);
}

#endif

}  // namespace engine
