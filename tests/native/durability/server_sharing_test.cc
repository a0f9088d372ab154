// The sharing rounds on a database server: processes that each keep their
// own connection (workstations) lose no line, no change and no increment;
// the server's transactions and row locks make them take turns, not our
// lock files. Workstations (VZ_SHARE_WORKSTATIONS, 3) that each add lines and then run the library's
// totals statement leave the total equal to all the lines. Skipped without
// the private cluster (see tests/native/server/server_fixture.h).
#include <gtest/gtest.h>

#include <vector>

#include "tests/native/durability/child_process.h"
#include "tests/native/durability/sharing_work.h"
#include "tests/native/server/server_fixture.h"

namespace durabilitytest {
namespace {

class ServerSharing : public servertest::ServerTest {};

TEST_F(ServerSharing, ConcurrentStatementsLoseNoIncrement) {
  const int rounds = env_int("VZ_SHARE_ROUNDS", 150);
  const std::string at = servertest::location();
  ASSERT_EQ(make_shared_total(at), 0);
  EXPECT_EQ(run_together(3, [&](int) { return sql_incrementer(at, rounds); }), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(shared_total(at), 3.0 * rounds);
}

TEST_F(ServerSharing, TwoWritersLoseNoUpdate) {
  const int rounds = env_int("VZ_SHARE_ROUNDS", 150);
  const std::string at = servertest::location();
  EXPECT_EQ(run_together(2, [&](int i) { return declarant(at, i + 1, rounds); }), (std::vector<int>{0, 0}));
  EXPECT_EQ(check_declarants(at, rounds), "");
}

TEST_F(ServerSharing, TwoWritersOfOneLineLoseNoChange) {
  const int rounds = env_int("VZ_SHARE_ROUNDS", 150);
  const std::string at = servertest::location();
  ASSERT_EQ(make_shared_line(at), 0);
  EXPECT_EQ(run_together(2, [&](int) { return incrementer(at, rounds); }), (std::vector<int>{0, 0}));
  EXPECT_EQ(first_amount(at), 2.0 * rounds);
}

TEST_F(ServerSharing, TotalsOfClosingWorkstationsCountEveryLine) {
  const int rounds = env_int("VZ_SHARE_ROUNDS", 150);
  const std::string at = servertest::location();
  ASSERT_EQ(make_shared_total(at), 0);
  const int workstations = env_int("VZ_SHARE_WORKSTATIONS", 3);
  EXPECT_EQ(run_together(workstations, [&](int) { return closing_workstation(at, rounds); }),
            std::vector<int>(workstations, 0));
  EXPECT_EQ(lines_of(at, 1), workstations * rounds);
  EXPECT_EQ(shared_total(at), 1.0 * workstations * rounds);
}

}  // namespace
}  // namespace durabilitytest
