#pragma once
// host.exe as a child of the driver: started with its output in a file, and
// ended by its own process handle when a case leaves it running.
#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

class HostProcess {
 public:
  // Starts program with args; its standard output and error go to
  // output_path. Throws std::runtime_error when it cannot start.
  HostProcess(const std::string& program, const std::vector<std::string>& args,
              const std::string& output_path);
  ~HostProcess();  // terminates the process if it still runs
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  DWORD id() const { return info_.dwProcessId; }
  bool running() const;
  // Waits up to timeout_ms for the process to end; true when it has.
  bool wait_exit(DWORD timeout_ms) const;
  // Waits until the process waits for input, so that what was sent is handled.
  void settle() const;
  DWORD exit_code() const;
  void terminate();

 private:
  PROCESS_INFORMATION info_{};
};

}  // namespace e2e
