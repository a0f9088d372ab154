#pragma once
// The one door of the engine to the operating system: files, byte-range
// locks, directories, flushing to disk, the clock and the user's settings.
//
// Everything the file layer and the engine do with the system goes through
// file_system(), so that a test can put another implementation in place (one
// that makes the N-th write fail, say) and see what a save does then. The
// system's own implementation (POSIX or Win32, in their own files) is the one
// in place unless a test swaps it; a call costs one virtual call on top of
// the system call it makes, and the file layer makes one per block.
//
// Failures come back as an Error value rather than as exceptions: the
// callers know which table and which step of a save a failure belongs to and
// say so in their own messages.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace os {

enum class Error {
  None = 0,
  NotFound,     // no such file (or no such folder on its path)
  Exists,       // a file made new exists already
  NotPlain,     // a symbolic link, a reparse point or anything but a plain file
  IsDirectory,  // the name is a folder
  NoAccess,     // the system refused (read-only file or folder, no rights)
  NoSpace,      // the disk is full
  Io,           // the device reported an error
};

// A short English description ("disk full"), for messages.
const char* describe(Error error);

enum class OpenMode {
  ReadOnly,          // an existing file, for reading
  ReadWrite,         // an existing file, for reading and writing
  CreateNew,         // a file that must not exist yet, for reading and writing
  CreateOrTruncate,  // a file made new or emptied, for reading and writing
  OpenOrCreate,      // an existing file as it is, or a new empty one
};

struct OpenOptions {
  OpenMode mode = OpenMode::ReadOnly;
  // Refuse (Error::NotPlain) a symbolic link, a reparse point or anything but
  // a plain file instead of following it.
  bool no_follow = false;
  // With no_follow: the caller only peeks at the first bytes and takes
  // anything that is not a plain file as holding nothing, so a link is still
  // refused but the check for anything else may be left out (one system
  // call less where the check is a call of its own).
  bool peek_only = false;
  // On Windows: other handles may delete or rename the file while it is open.
  bool others_may_delete = false;
};

// One open file. Reads and writes take the offset; callers rely on no
// position kept between calls.
class File {
 public:
  virtual ~File() = default;
  // Reads exactly n bytes at offset; a file that ends before gives Error::Io.
  virtual Error read_at(uint64_t offset, void* to, size_t n) = 0;
  // Writes all n bytes at offset, or fails.
  virtual Error write_at(uint64_t offset, const void* from, size_t n) = 0;
  virtual Error size(uint64_t& out) = 0;
  virtual Error truncate(uint64_t size) = 0;
  // Puts written data and the length on the disk itself.
  virtual Error sync() = 0;
  // Starts putting written data on the disk without waiting, so that the
  // writes of several files go out together before each is synced; does
  // nothing where the system has no such call. Never a substitute for sync().
  virtual void start_sync() {}
  // A lock on the one byte at offset (which need not lie in the file), shared
  // or exclusive; false when another holder has it or it cannot be had.
  // Locks of two handles exclude each other also within one process.
  virtual bool try_lock(uint64_t offset, bool exclusive) = 0;
  virtual void unlock(uint64_t offset) = 0;
  // The first n bytes of the file mapped for reading, so that a value
  // another process rewrites can be read with no system call; nullptr where
  // the system or this implementation does not map (read_at then).
  virtual const volatile uint8_t* map_for_reading(size_t n) = 0;
  // Whether the file still has its name on disk: false once it has been
  // deleted, or replaced by another file under its name, while this handle
  // keeps it open. Cheaper than looking the name up again: on POSIX one call
  // on the handle; on Windows none for a handle opened without
  // others_may_delete, which keeps every other handle from deleting or
  // renaming the file.
  virtual bool still_linked() = 0;
};

struct FileInfo {
  bool exists = false;
  bool is_file = false;       // a plain file (a link is followed)
  bool is_directory = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<File> open(const std::string& path, const OpenOptions& options, Error& error) = 0;
  virtual FileInfo stat(const std::string& path) = 0;
  // Names of the plain files in a folder (a link to one counts); empty when
  // the folder cannot be read.
  virtual std::vector<std::string> list(const std::string& directory) = 0;
  // The file name as it stands on disk of the plain file at path, looked up
  // by the system (on Windows in any letter case); nothing when there is no
  // such file.
  virtual std::optional<std::string> name_on_disk(const std::string& path) = 0;
  virtual Error remove(const std::string& path) = 0;
  virtual Error rename(const std::string& from, const std::string& to) = 0;
  // Puts a folder's entries (a file made in it) on the disk, where the system
  // needs that; does nothing where it cannot.
  virtual void sync_directory(const std::string& directory) = 0;
  // Whether the two names lead to the same folder.
  virtual bool same_directory(const std::string& a, const std::string& b) = 0;
  // A steady clock in milliseconds and a pause, for waiting on locks.
  virtual uint64_t now_ms() = 0;
  virtual void sleep_ms(int ms) = 0;
};

// The implementation in place: the system's own unless a test swapped it.
FileSystem& file_system();
// Puts fs in place (nullptr: the system's own again) and returns the one
// that was in place. Not meant to be called while other threads use files.
FileSystem* set_file_system(FileSystem* fs);
// The system's own implementation, whichever is in place.
FileSystem& system_file_system();

// The separator the system writes between a folder and a name.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// A string value of the current user's settings (on Windows the registry
// under HKEY_CURRENT_USER\key_path); nothing elsewhere, or when it is not set
// or empty.
std::optional<std::string> user_setting(const std::string& key_path, const std::string& name);

}  // namespace os
