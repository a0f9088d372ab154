#pragma once
// The lock file of one table, shared by every process that opens the table.
//
// It holds two OS byte-range locks and a small state record:
//  - the writer lock, held exclusively from a process's first change of the
//    table until its save is written, so one process at a time changes it;
//  - the reader lock, held shared while a process reads blocks, and
//    exclusively while a save writes them, so no one reads a half-written
//    block;
//  - the queue, held shared by a reader that found the reader lock taken
//    while it waits for it, and exclusively by a save just while it waits to
//    take the reader lock exclusively: a process that saves again and again
//    then lets a waiting reader in between two of its saves;
//  - the state: a change counter that every save raises (a reader that sees
//    it changed reads the table again) and a flag that a save is in progress,
//    which tells the next reader to look for a journal left by a save that
//    was cut off.
// The locks are the system's byte-range locks (os::File::try_lock), which
// exclude each other also between two opens in one process. A lock that cannot be had within the wait
// time (lock_wait_ms) gives base::DbError saying the table is in use.
// A lock file that cannot be opened (a read-only folder) leaves the locks
// as no-ops: the table can then only be read. On Linux the state is read
// through a shared mapping of the file, as every step of a cursor reads it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/file_system.h"

namespace engine {

class LockFile {
 public:
  enum class Lock { Writer, Reader, Queue };
  struct State {
    uint64_t counter = 0;
    bool saving = false;
  };

  LockFile(const std::string& path, const std::string& table_label);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  const std::string& path() const { return path_; }
  // Waits up to the lock wait time; what says what the lock was wanted for.
  void lock(Lock which, bool exclusive, const std::string& what);
  bool try_lock(Lock which, bool exclusive);
  void unlock(Lock which);

  State read_state();
  void write_state(const State& state);

 private:
  std::string path_;
  std::string label_;
  std::unique_ptr<os::File> file_;
  const volatile uint8_t* state_map_ = nullptr;  // the state, mapped where the system can: read with no system call
};

// Called before this thread waits for a lock that another holder has: the
// tables let go of the reader locks they keep only to save lock calls (see
// OneReadLockPerTable in database.h), so no one waits for those.
void before_lock_wait();

// The wait for a lock before giving up, in milliseconds (5000 unless set).
void set_lock_wait_ms(int ms);
int lock_wait_ms();

// Where the lock file of a table lies: beside the table when the network
// control directory is not set or is the table's own directory, otherwise
// in that directory under a name that also tells the table's directory.
std::string lock_file_path(const std::string& directory, const std::string& file_name);

}  // namespace engine
