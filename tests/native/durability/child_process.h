#pragma once
// Forked child processes for the crash and sharing tests (Linux).
//
// The child runs a function and leaves with its result as exit status,
// without running the parent's exit handlers or flushing its buffers. The
// parent must hold no open table while it forks: the child would share its
// lock file.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace durabilitytest {

class Child {
 public:
  // Starts body in a new process; body's return value is the exit status.
  // Exceptions in the child end it with status 99.
  explicit Child(const std::function<int()>& body);
  ~Child();  // kills a child still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void kill();
  // Waits for the end; the exit status, or 128 + signal number.
  int wait();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
  int status_ = 0;
};

// A pipe the child reports through: numbers written whole, read back after.
class Pipe {
 public:
  Pipe();
  ~Pipe();
  void send(int64_t value);           // in the child
  bool receive(int64_t& value);       // blocks; false at end of stream
  // Everything sent so far; the last value or fallback when nothing came.
  int64_t last(int64_t fallback);
  void close_write();
  void close_read();

 private:
  int fds_[2] = {-1, -1};
};

// Processes started together, each running body(i) for its number i; their
// exit statuses in order. The parent must hold no open table or connection.
std::vector<int> run_together(int processes, const std::function<int(int)>& body);

int env_int(const char* name, int fallback);

}  // namespace durabilitytest
