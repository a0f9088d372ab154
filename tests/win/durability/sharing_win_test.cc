// Two Windows processes change one directory's Verliezen table at the same
// time, each saving after every change: neither loses the other's updates,
// whether they change lines of their own or add to one shared line.
// Two processes running the totals' kind of statement (read, add, write one
// row) lose no increment, and lossdb check beside a writer reports no fault.
// VZ_SHARE_ROUNDS sets the rounds (default 60; Wine starts slowly).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "tests/native/durability/sharing_work.h"
#include "tests/native/engine/temp_dir.h"
#include "tests/win/durability/worker_process.h"

namespace durabilitytest {
namespace {

int rounds() { return env_or("VZ_SHARE_ROUNDS", 60); }

TEST(WindowsSharing, TwoWritersLoseNoUpdate) {
  enginetest::TempDir dir;
  engine::create_host_tables(*engine::Database::open_directory(dir.path()));
  const std::string n = std::to_string(rounds());
  const auto codes = run_workers_together(
      {"declarant " + quoted(dir.path()) + " 1 " + n, "declarant " + quoted(dir.path()) + " 2 " + n});
  EXPECT_EQ(codes, (std::vector<long>{0, 0}));
  EXPECT_EQ(check_declarants(dir.path(), rounds()), "");
}

TEST(WindowsSharing, TwoWritersOfOneLineLoseNoChange) {
  enginetest::TempDir dir;
  ASSERT_EQ(make_shared_line(dir.path()), 0);
  const std::string n = std::to_string(rounds());
  const auto codes = run_workers_together(
      {"increment " + quoted(dir.path()) + " " + n, "increment " + quoted(dir.path()) + " " + n});
  EXPECT_EQ(codes, (std::vector<long>{0, 0}));
  EXPECT_EQ(first_amount(dir.path()), 2.0 * rounds());
}

TEST(WindowsSharing, ConcurrentStatementsLoseNoIncrement) {
  enginetest::TempDir dir;
  ASSERT_EQ(make_shared_total(dir.path()), 0);
  const std::string args = "sql-increment " + quoted(dir.path()) + " " + std::to_string(rounds());
  EXPECT_EQ(run_workers_together({args, args}), (std::vector<long>{0, 0}));
  EXPECT_EQ(shared_total(dir.path()), 2.0 * rounds());
}

TEST(WindowsSharing, CheckBesideAWriterReportsNoFault) {
  enginetest::TempDir dir;
  ASSERT_EQ(make_lines(dir.path(), 2000), 0);
  const auto codes = run_workers_together({"churn " + quoted(dir.path()) + " 1000000",
                                           "check " + quoted(dir.path()) + " " + std::to_string(env_or("VZ_CHECK_RUNS", 30))});
  EXPECT_EQ(codes, (std::vector<long>{0, 0}));
  EXPECT_EQ(check_runs(dir.path(), 1), 0);
}

}  // namespace
}  // namespace durabilitytest
