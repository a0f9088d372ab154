// The system's own file system on Windows: the ANSI functions, like the C
// library's fopen, so that names in the Windows code page match.
#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/os/file_system.h"
#include "platform/os/work_timing.h"

namespace os {
namespace {

Error from_last_error(DWORD e) {
  switch (e) {
    case ERROR_SUCCESS: return Error::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return Error::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return Error::Exists;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return Error::NoAccess;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return Error::NoSpace;
    default: return Error::Io;
  }
}

Error last_error() { return from_last_error(GetLastError()); }

// Reads and writes go to the offset through the handle's own file pointer
// (the handles are synchronous and each belongs to one object, used by one
// thread at a time) rather than through an OVERLAPPED offset: under Wine a
// read or write with an OVERLAPPED is a round trip to the wine server, some
// 50 times the cost of the plain call, and the library makes hundreds per
// call (every look at a lock file's state, every block).
bool seek(HANDLE h, uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
}

OVERLAPPED at(uint64_t offset) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

class Win32File : public File {
 public:
  Win32File(HANDLE h, bool others_may_delete) : h_(h), others_may_delete_(others_may_delete) {}
  ~Win32File() override {
    TimedSystemCall timed(SystemCall::close);
    CloseHandle(h_);
  }

  Error read_at(uint64_t offset, void* to, size_t n) override {
    TimedSystemCall timed(SystemCall::read);
    auto* p = static_cast<char*>(to);
    while (n > 0) {
      DWORD got = 0;
      const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
      if (!seek(h_, offset)) return last_error();
      if (!ReadFile(h_, p, want, &got, nullptr)) return GetLastError() == ERROR_HANDLE_EOF ? Error::Io : last_error();
      if (got == 0) return Error::Io;  // the file ends before
      p += got;
      n -= got;
      offset += got;
    }
    return Error::None;
  }

  Error write_at(uint64_t offset, const void* from, size_t n) override {
    TimedSystemCall timed(SystemCall::write);
    auto* p = static_cast<const char*>(from);
    while (n > 0) {
      DWORD put = 0;
      const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
      if (!seek(h_, offset)) return last_error();
      if (!WriteFile(h_, p, want, &put, nullptr)) return last_error();
      if (put == 0) return Error::NoSpace;
      p += put;
      n -= put;
      offset += put;
    }
    return Error::None;
  }

  Error size(uint64_t& out) override {
    TimedSystemCall timed(SystemCall::other);
    LARGE_INTEGER s;
    if (!GetFileSizeEx(h_, &s)) return last_error();
    out = static_cast<uint64_t>(s.QuadPart);
    return Error::None;
  }

  Error truncate(uint64_t size) override {
    TimedSystemCall timed(SystemCall::other);
    if (!seek(h_, size) || !SetEndOfFile(h_)) return last_error();
    return Error::None;
  }

  Error sync() override {
    TimedSystemCall timed(SystemCall::sync);
    return FlushFileBuffers(h_) ? Error::None : last_error();
  }

  bool try_lock(uint64_t offset, bool exclusive) override {
    TimedSystemCall timed(SystemCall::lock);
    OVERLAPPED ov = at(offset);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(h_, flags, 0, 1, 0, &ov) != 0;
  }

  void unlock(uint64_t offset) override {
    TimedSystemCall timed(SystemCall::unlock);
    OVERLAPPED ov = at(offset);
    UnlockFileEx(h_, 0, 1, 0, &ov);
  }

  const volatile uint8_t* map_for_reading(size_t) override { return nullptr; }

  bool still_linked() override {
    if (!others_may_delete_) return true;
    // Windows marks a deleted file "delete pending" until its last handle
    // closes (Wine leaves the mark out).
    TimedSystemCall timed(SystemCall::other);
    FILE_STANDARD_INFO info;
    return !GetFileInformationByHandleEx(h_, FileStandardInfo, &info, sizeof info) || !info.DeletePending;
  }

 private:
  HANDLE h_;
  bool others_may_delete_;
};

std::string join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  const char last = directory.back();
  if (last == '/' || last == '\\') return directory + name;
  return directory + "\\" + name;
}

// The full path with one kind of separator, no separator at the end and in
// capitals, so that C:\Data, c:/data/ and C:\Data\ compare equal.
std::string full_directory_name(const std::string& dir) {
  char full[MAX_PATH * 2];
  DWORD n = GetFullPathNameA(dir.c_str(), sizeof full, full, nullptr);
  std::string out = (n > 0 && n < sizeof full) ? std::string(full, n) : dir;
  for (char& c : out)
    if (c == '/') c = '\\';
  while (out.size() > 3 && out.back() == '\\') out.pop_back();
  if (!out.empty()) CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()));
  return out;
}

class Win32FileSystem : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, const OpenOptions& options, Error& error) override {
    TimedSystemCall timed(SystemCall::open);
    DWORD rights = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    switch (options.mode) {
      case OpenMode::ReadOnly: rights = GENERIC_READ; break;
      case OpenMode::ReadWrite: break;
      case OpenMode::CreateNew: disposition = CREATE_NEW; break;
      case OpenMode::CreateOrTruncate: disposition = CREATE_ALWAYS; break;
      case OpenMode::OpenOrCreate: disposition = OPEN_ALWAYS; break;
    }
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (options.others_may_delete) share |= FILE_SHARE_DELETE;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (options.no_follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = CreateFileA(path.c_str(), rights, share, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      error = last_error();
      const DWORD attributes = GetFileAttributesA(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (options.no_follow && (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
          error = Error::NotPlain;
        else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
          error = Error::IsDirectory;
      }
      return nullptr;
    }
    if (options.no_follow && !options.peek_only) {
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(h, &info) ||
          (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(h);
        error = Error::NotPlain;
        return nullptr;
      }
    }
    error = Error::None;
    return std::make_unique<Win32File>(h, options.others_may_delete);
  }

  FileInfo stat(const std::string& path) override {
    TimedSystemCall timed(SystemCall::other);
    FileInfo info;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return info;
    info.exists = true;
    info.is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.is_file = !info.is_directory && !(attributes & FILE_ATTRIBUTE_DEVICE);
    return info;
  }

  std::vector<std::string> list(const std::string& directory) override {
    TimedSystemCall timed(SystemCall::other);
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(join(directory, "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
  }

  // Asking for the one name gives it as it stands on disk, without a
  // listing. The name may also have matched a short (8.3) name: the caller
  // compares.
  std::optional<std::string> name_on_disk(const std::string& path) override {
    TimedSystemCall timed(SystemCall::other);
    const size_t cut = path.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.find_first_of("*?") != std::string::npos) return std::nullopt;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return std::nullopt;
    FindClose(find);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    return std::string(data.cFileName);
  }

  Error remove(const std::string& path) override {
    TimedSystemCall timed(SystemCall::other);
    return DeleteFileA(path.c_str()) ? Error::None : last_error();
  }

  Error rename(const std::string& from, const std::string& to) override {
    TimedSystemCall timed(SystemCall::other);
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? Error::None
                                                                                                   : last_error();
  }

  // A new file's directory entry needs no flush of its own on Windows.
  void sync_directory(const std::string&) override {}

  // Inode numbers are not to be had through the C++ library with mingw, so
  // the two folders are compared by their full names.
  bool same_directory(const std::string& a, const std::string& b) override {
    return full_directory_name(a) == full_directory_name(b);
  }

  uint64_t now_ms() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }

  void sleep_ms(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// No state and a constant initialisation: it is there before any other
// static object of the program could ask for it.
Win32FileSystem the_system;

}  // namespace

FileSystem& system_file_system() { return the_system; }

uint64_t clock_ticks() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<uint64_t>(t.QuadPart);
}

uint64_t clock_ticks_per_second() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return static_cast<uint64_t>(f.QuadPart);
}

// From the process's own environment block, which the host may have
// changed after it started (the C library's copy would not see that).
std::string timing_detail::asked_file() {
  char name[MAX_PATH * 2];
  const DWORD n = GetEnvironmentVariableA("VZ_TIMING_FILE", name, sizeof name);
  return n > 0 && n < sizeof name ? std::string(name, n) : std::string();
}

std::optional<std::string> user_setting(const std::string& key_path, const std::string& name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  char buffer[1024];
  DWORD type = 0;
  DWORD size = sizeof(buffer) - 1;
  LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  buffer[size < sizeof(buffer) ? size : sizeof(buffer) - 1] = '\0';
  std::string value(buffer);
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace os
