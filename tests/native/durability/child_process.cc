#include "tests/native/durability/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace durabilitytest {

Child::Child(const std::function<int()>& body) {
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int status = 99;
    try {
      status = body();
    } catch (...) {
    }
    ::_exit(status);
  }
}

Child::~Child() {
  if (!done_) {
    kill();
    wait();
  }
}

void Child::kill() {
  if (!done_) ::kill(pid_, SIGKILL);
}

int Child::wait() {
  if (done_) return status_;
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0) {
  }
  done_ = true;
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return status_;
}

Pipe::Pipe() {
  if (::pipe(fds_) != 0) throw std::runtime_error("pipe failed");
}

Pipe::~Pipe() {
  close_read();
  close_write();
}

void Pipe::send(int64_t value) {
  ssize_t n = ::write(fds_[1], &value, sizeof value);
  (void)n;
}

bool Pipe::receive(int64_t& value) {
  size_t got = 0;
  auto* p = reinterpret_cast<char*>(&value);
  while (got < sizeof value) {
    ssize_t n = ::read(fds_[0], p + got, sizeof value - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

int64_t Pipe::last(int64_t fallback) {
  close_write();
  int64_t v = 0, result = fallback;
  while (receive(v)) result = v;
  return result;
}

void Pipe::close_write() {
  if (fds_[1] >= 0) ::close(fds_[1]);
  fds_[1] = -1;
}

void Pipe::close_read() {
  if (fds_[0] >= 0) ::close(fds_[0]);
  fds_[0] = -1;
}

std::vector<int> run_together(int processes, const std::function<int(int)>& body) {
  Pipe gate;  // all start together, when the parent closes it
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < processes; ++i) {
    children.push_back(std::make_unique<Child>([&, i] {
      gate.close_write();
      int64_t v;
      gate.receive(v);
      return body(i);
    }));
  }
  gate.close_write();
  std::vector<int> codes;
  for (auto& c : children) codes.push_back(c->wait());
  return codes;
}

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  return std::atoi(v);
}

}  // namespace durabilitytest
