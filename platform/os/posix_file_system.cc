// The system's own file system on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "platform/os/file_system.h"
#include "platform/os/work_timing.h"

namespace os {
namespace {

// Takes errno right after the failed call, before another call can change it. ELOOP is what open
// gives for a symbolic link under O_NOFOLLOW, hence NotPlain; a used-up quota counts as a full
// disk, and a number not listed becomes Io.
Error from_errno(int e) {
  switch (e) {
    case 0: return Error::None;
    case ENOENT:
    case ENOTDIR: return Error::NotFound;
    case EEXIST: return Error::Exists;
    case ELOOP: return Error::NotPlain;
    case EISDIR: return Error::IsDirectory;
    case EACCES:
    case EPERM:
    case EROFS: return Error::NoAccess;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return Error::NoSpace;
    default: return Error::Io;
  }
}

// Owns the descriptor and at most one mapping, and releases both when destroyed, so a pointer from
// map_for_reading is valid only as long as the file object.
class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    TimedSystemCall timed(SystemCall::close);
    if (map_) ::munmap(const_cast<uint8_t*>(map_), map_size_);
    ::close(fd_);
  }

  Error read_at(uint64_t offset, void* to, size_t n) override {
    TimedSystemCall timed(SystemCall::read);
    auto* p = static_cast<char*>(to);
    // pread may give fewer bytes than asked, so the loop goes on with the rest: 1000 of 4096 bytes
    // at offset 8192 leave 3096 to read at 9192. A call broken off by a signal before it read
    // anything is simply repeated.
    while (n > 0) {
      ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return from_errno(errno);
      if (got == 0) return Error::Io;  // the file ends before
      p += got;
      n -= static_cast<size_t>(got);
      offset += static_cast<uint64_t>(got);
    }
    return Error::None;
  }

  Error write_at(uint64_t offset, const void* from, size_t n) override {
    TimedSystemCall timed(SystemCall::write);
    auto* p = static_cast<const char*>(from);
    while (n > 0) {
      ssize_t put = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return from_errno(errno);
      // Without this a write that puts nothing and reports no error would be repeated for ever.
      if (put == 0) return Error::NoSpace;
      p += put;
      n -= static_cast<size_t>(put);
      offset += static_cast<uint64_t>(put);
    }
    return Error::None;
  }

  Error size(uint64_t& out) override {
    TimedSystemCall timed(SystemCall::other);
    struct stat st;
    if (::fstat(fd_, &st) != 0) return from_errno(errno);
    out = static_cast<uint64_t>(st.st_size);
    return Error::None;
  }

  Error truncate(uint64_t size) override {
    TimedSystemCall timed(SystemCall::other);
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? Error::None : from_errno(errno);
  }

  // The data and the length are what a reader needs; fdatasync leaves the
  // rest of the file's metadata (times) to the system.
  Error sync() override {
    TimedSystemCall timed(SystemCall::sync);
    return ::fdatasync(fd_) == 0 ? Error::None : from_errno(errno);
  }

#ifdef SYNC_FILE_RANGE_WRITE
  // Offset 0 with length 0 means the whole file. This only starts the writing; failures are left
  // for sync() to report.
  void start_sync() override { ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); }
#endif

  // Open-file locks where the system has them, so that two opens in one
  // process exclude each other too.
  bool try_lock(uint64_t offset, bool exclusive) override {
    TimedSystemCall timed(SystemCall::lock);
    // The request does not wait, so a lock held elsewhere gives false at once. The system also
    // wants a descriptor open for writing for an exclusive lock and one open for reading for a
    // shared lock, and refuses others.
    return set_lock(exclusive ? F_WRLCK : F_RDLCK, offset) == 0;
  }
  void unlock(uint64_t offset) override {
    TimedSystemCall timed(SystemCall::unlock);
    set_lock(F_UNLCK, offset);
  }

  bool still_linked() override {
    TimedSystemCall timed(SystemCall::other);
    struct stat st;
    // The count of names drops to 0 when the last one is deleted or taken over by a rename, while
    // the open descriptor keeps the file itself.
    return ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
  }

  const volatile uint8_t* map_for_reading(size_t n) override {
    // The first successful call fixes the size: after one for 64 bytes, 16 gets the same pointer
    // and 128 gets nullptr. Mapping anew would pull the memory from under callers that still hold
    // the old pointer.
    if (map_) return n <= map_size_ ? map_ : nullptr;
    // MAP_SHARED lets changes by other processes show through. The file must reach far enough:
    // touching a page wholly past its end raises SIGBUS.
    void* map = ::mmap(nullptr, n, PROT_READ, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) return nullptr;
    map_ = static_cast<const volatile uint8_t*>(map);
    map_size_ = n;
    return map_;
  }

 private:
  int set_lock(short type, uint64_t at) {
    struct flock fl;
    // F_OFD_SETLK demands that l_pid is 0, so the fields not set below must be cleared.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(at);
    // Exactly one byte; a length of 0 would lock everything from the offset on.
    fl.l_len = 1;
#ifdef F_OFD_SETLK
    return ::fcntl(fd_, F_OFD_SETLK, &fl);
#else
    return ::fcntl(fd_, F_SETLK, &fl);
#endif
  }

  int fd_;
  const volatile uint8_t* map_ = nullptr;
  size_t map_size_ = 0;
};

// Adds a slash only where one is needed: "/data" and "/data/" with "a" both give "/data/a", and an
// empty directory gives the bare name.
std::string join(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, const OpenOptions& options, Error& error) override {
    TimedSystemCall timed(SystemCall::open);
    // Programs started by this process do not inherit the descriptor.
    int flags = O_CLOEXEC;
    switch (options.mode) {
      case OpenMode::ReadOnly: flags |= O_RDONLY; break;
      case OpenMode::ReadWrite: flags |= O_RDWR; break;
      // O_EXCL makes the check and the creation one step, so of two processes creating the same
      // name one gets Error::Exists.
      case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
      case OpenMode::CreateOrTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
      case OpenMode::OpenOrCreate: flags |= O_RDWR | O_CREAT; break;
    }
    // No waiting on a fifo planted where a plain file is expected.
    if (options.no_follow) flags |= O_NOFOLLOW | O_NONBLOCK;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
      error = from_errno(errno);
      return nullptr;
    }
    // Checked on the open descriptor, not on the path, so the file examined is the one handed out
    // even if the name changes meanwhile. A folder opened for reading also ends here as NotPlain.
    if (options.no_follow && !options.peek_only) {
      struct stat st;
      if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = Error::NotPlain;
        return nullptr;
      }
    }
    error = Error::None;
    return std::make_unique<PosixFile>(fd);
  }

  FileInfo stat(const std::string& path) override {
    TimedSystemCall timed(SystemCall::other);
    FileInfo info;
    struct stat st;
    // Links are followed, and any failure, a lack of rights included, reads as not existing.
    if (::stat(path.c_str(), &st) != 0) return info;
    info.exists = true;
    info.is_file = S_ISREG(st.st_mode);
    info.is_directory = S_ISDIR(st.st_mode);
    return info;
  }

  std::vector<std::string> list(const std::string& directory) override {
    TimedSystemCall timed(SystemCall::other);
    std::vector<std::string> names;
    auto keep = [&](const char* name, unsigned char type) {
      bool regular = type == DT_REG;
      // Most entries carry their type and need no further call. Some file systems leave it
      // unknown, and a link has to be followed to see whether it leads to a plain file.
      if (type == DT_UNKNOWN || type == DT_LNK) {
        struct stat st;
        regular = ::stat(join(directory, name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
      }
      if (regular) names.push_back(name);
    };
#ifdef __linux__
    // The entries straight from the system, without opendir's look at the
    // folder (one call fewer at every opening of a view).
    const int fd = ::open(directory.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) return names;
    // The system writes records with 64-bit fields straight into this buffer, so it must be
    // aligned for them.
    alignas(8) char buffer[32768];
    for (;;) {
      const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
      // 0 is the end of the folder and a negative value an error; both end the loop and keep the
      // names found so far.
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
        keep(e->d_name, e->d_type);
        // Records differ in length with their names, so each one tells where the next begins.
        at += e->d_reclen;
      }
    }
    ::close(fd);
#else
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir)) keep(e->d_name, e->d_type);
    ::closedir(dir);
#endif
    return names;
  }

  // The system's names are exact: the name asked for is the name on disk.
  std::optional<std::string> name_on_disk(const std::string& path) override {
    TimedSystemCall timed(SystemCall::other);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // "/data/a" gives "a", and a path without a slash is already the name.
    const size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
  }

  Error remove(const std::string& path) override {
    TimedSystemCall timed(SystemCall::other);
    return ::unlink(path.c_str()) == 0 ? Error::None : from_errno(errno);
  }

  Error rename(const std::string& from, const std::string& to) override {
    TimedSystemCall timed(SystemCall::other);
    return ::rename(from.c_str(), to.c_str()) == 0 ? Error::None : from_errno(errno);
  }

  void sync_directory(const std::string& directory) override {
    TimedSystemCall timed(SystemCall::sync);
    int fd = ::open(directory.c_str(), O_RDONLY | O_CLOEXEC);
    // A folder that cannot be opened is passed over, as the caller gets no result to check.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
  }

  bool same_directory(const std::string& a, const std::string& b) override {
    try {
      std::error_code ec;
      // Compares the folders themselves and not their spelling, so a link and its target count as
      // the same. With ec an error, such as a missing folder, gives false and no exception.
      return std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), ec);
    } catch (...) {
      return false;  // a name the library cannot convert
    }
  }

  uint64_t now_ms() override {
    // Only differences between two readings mean something; setting the system's time does not
    // disturb them.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }

  void sleep_ms(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// No state and a constant initialisation: it is there before any other
// static object of the program could ask for it.
PosixFileSystem the_system;

}  // namespace

FileSystem& system_file_system() { return the_system; }

uint64_t clock_ticks() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Nanoseconds in one number: 2 s and 5 ns give 2000000005. clock_ticks_per_second must keep to
  // the same unit.
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

uint64_t clock_ticks_per_second() { return 1000000000u; }

std::string timing_detail::asked_file() {
  const char* name = std::getenv("VZ_TIMING_FILE");
  // getenv gives null for a variable that is not set, and a std::string must not be built from
  // that.
  return name ? std::string(name) : std::string();
}

std::optional<std::string> user_setting(const std::string&, const std::string&) { return std::nullopt; }

}  // namespace os
