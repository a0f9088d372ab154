#include "tests/e2e/driver/host_process.h"

#include <stdexcept>

namespace e2e {

namespace {

// Quotes one argument the way the C runtime splits a command line.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') out.append(backslashes * 2 + 1, '\\');
    else out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

}  // namespace

HostProcess::HostProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& output_path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileA(output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot create " + output_path + " (error " + std::to_string(GetLastError()) + ")");
  std::string command = quoted(program);
  for (const std::string& arg : args) command += " " + quoted(arg);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = output;
  BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &info_);
  DWORD error = GetLastError();
  CloseHandle(output);
  if (!started)
    throw std::runtime_error("cannot start " + program + " (error " + std::to_string(error) + ")");
}

HostProcess::~HostProcess() {
  if (running()) terminate();
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

bool HostProcess::running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

bool HostProcess::wait_exit(DWORD timeout_ms) const {
  return WaitForSingleObject(info_.hProcess, timeout_ms) == WAIT_OBJECT_0;
}

void HostProcess::settle() const {
  WaitForInputIdle(info_.hProcess, 2000);
  Sleep(250);
}

DWORD HostProcess::exit_code() const {
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

void HostProcess::terminate() {
  TerminateProcess(info_.hProcess, 99);
  WaitForSingleObject(info_.hProcess, 5000);
}

}  // namespace e2e
