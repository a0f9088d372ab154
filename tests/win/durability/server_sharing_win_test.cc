// Two Windows processes (two workstations) on one database server under Wine,
// through odbc32: they lose no line of one belastingplichtige and leave the
// total of all of them, lose no change of their own lines and no increment of
// one row. The server's transactions and row locks make them take turns.
// Skipped without the private cluster (tests/native/server/server_fixture.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/native/durability/sharing_work.h"
#include "tests/native/server/server_fixture.h"
#include "tests/win/durability/worker_process.h"

namespace durabilitytest {
namespace {

int rounds() { return env_or("VZ_SHARE_ROUNDS", 60); }

class ServerWindowsSharing : public servertest::ServerTest {};

TEST_F(ServerWindowsSharing, TwoWorkstationsOnOneBelastingplichtigeLoseNoLine) {
  const std::string at = servertest::location();
  ASSERT_EQ(make_shared_total(at), 0);
  const std::string args = "closing " + quoted(at) + " " + std::to_string(rounds());
  EXPECT_EQ(run_workers_together({args, args}), (std::vector<long>{0, 0}));
  EXPECT_EQ(lines_of(at, 1), 2 * rounds());
  EXPECT_EQ(shared_total(at), 2.0 * rounds());
}

TEST_F(ServerWindowsSharing, TwoWritersLoseNoUpdate) {
  const std::string at = servertest::location();
  const std::string n = std::to_string(rounds());
  EXPECT_EQ(run_workers_together({"declarant " + quoted(at) + " 1 " + n, "declarant " + quoted(at) + " 2 " + n}),
            (std::vector<long>{0, 0}));
  EXPECT_EQ(check_declarants(at, rounds()), "");
}

TEST_F(ServerWindowsSharing, ConcurrentStatementsLoseNoIncrement) {
  const std::string at = servertest::location();
  ASSERT_EQ(make_shared_total(at), 0);
  const std::string args = "sql-increment " + quoted(at) + " " + std::to_string(rounds());
  EXPECT_EQ(run_workers_together({args, args}), (std::vector<long>{0, 0}));
  EXPECT_EQ(shared_total(at), 2.0 * rounds());
}

}  // namespace
}  // namespace durabilitytest
