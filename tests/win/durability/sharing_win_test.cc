// Two Windows processes change one directory's Verliezen table at the same
// time, each saving after every change: neither loses the other's updates,
// whether they change lines of their own or add to one shared line.
// VZ_SHARE_ROUNDS sets the rounds (default 60; Wine starts slowly).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/dbi.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/table.h"
#include "tests/native/durability/sharing_work.h"
#include "tests/native/engine/temp_dir.h"

namespace durabilitytest {
namespace {

int rounds() {
  const char* v = std::getenv("VZ_SHARE_ROUNDS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 60;
}

// Starts the worker programs with the given arguments, lets them go at the
// same moment, and returns their exit codes (-1 for one that did not end).
std::vector<long> run_together(const std::vector<std::string>& argument_lists) {
  const std::string event_name = "vz-sharing-start-" + std::to_string(GetCurrentProcessId());
  HANDLE start = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
  std::vector<PROCESS_INFORMATION> workers;
  for (const std::string& args : argument_lists) {
    std::string command = std::string("\"") + VZ_SHARING_WORKER + "\" " + args + " " + event_name;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      workers.push_back(pi);
    else
      ADD_FAILURE() << "cannot start " << command << " (error " << GetLastError() << ")";
  }
  SetEvent(start);
  std::vector<long> codes;
  for (PROCESS_INFORMATION& pi : workers) {
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, 240000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else TerminateProcess(pi.hProcess, 1);
    codes.push_back(static_cast<long>(code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(start);
  return codes;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

TEST(WindowsSharing, TwoWritersLoseNoUpdate) {
  enginetest::TempDir dir;
  engine::create_host_tables(*engine::Database::open_directory(dir.path()));
  const std::string n = std::to_string(rounds());
  const auto codes = run_together({"declarant " + quoted(dir.path()) + " 1 " + n,
                                   "declarant " + quoted(dir.path()) + " 2 " + n});
  EXPECT_EQ(codes, (std::vector<long>{0, 0}));
  EXPECT_EQ(check_declarants(dir.path(), rounds()), "");
}

TEST(WindowsSharing, TwoWritersOfOneLineLoseNoChange) {
  enginetest::TempDir dir;
  {
    auto db = engine::Database::open_directory(dir.path());
    engine::create_host_tables(*db);
    auto cursor = db->open_table("Verliezen")->open_cursor();
    cursor->insert(line(*cursor, 1, "gedeeld", 0));
    ASSERT_EQ(engine::DbiSaveChanges(cursor.get()), 0);
  }
  const std::string n = std::to_string(rounds());
  const auto codes = run_together({"increment " + quoted(dir.path()) + " " + n,
                                   "increment " + quoted(dir.path()) + " " + n});
  EXPECT_EQ(codes, (std::vector<long>{0, 0}));
  EXPECT_EQ(first_amount(dir.path()), 2.0 * rounds());
}

}  // namespace
}  // namespace durabilitytest
