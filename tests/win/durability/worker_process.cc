#include "tests/win/durability/worker_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace durabilitytest {
namespace {

bool start_worker(const std::string& arguments, PROCESS_INFORMATION& pi) {
  std::string command = std::string("\"") + VZ_DURABILITY_WORKER + "\" " + arguments;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return true;
  ADD_FAILURE() << "cannot start " << command << " (error " << GetLastError() << ")";
  return false;
}

long wait_for(PROCESS_INFORMATION& pi) {
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(pi.hProcess, 240000) == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  else
    TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<long>(code);
}

}  // namespace

std::vector<long> run_workers_together(const std::vector<std::string>& argument_lists) {
  const std::string event_name = "vz-durability-start-" + std::to_string(GetCurrentProcessId());
  HANDLE start = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
  std::vector<PROCESS_INFORMATION> workers;
  for (const std::string& args : argument_lists) {
    PROCESS_INFORMATION pi{};
    if (start_worker(args + " " + event_name, pi)) workers.push_back(pi);
  }
  SetEvent(start);
  std::vector<long> codes;
  for (PROCESS_INFORMATION& pi : workers) codes.push_back(wait_for(pi));
  CloseHandle(start);
  return codes;
}

long run_worker(const std::string& arguments) {
  PROCESS_INFORMATION pi{};
  return start_worker(arguments, pi) ? wait_for(pi) : -1;
}

int env_or(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace durabilitytest
