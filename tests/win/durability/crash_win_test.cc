// A Windows writer process that dies in the middle of a save, at a random
// step of it: afterwards the table opens, passes lossdb check and holds the
// lines of either the save before or the one that was cut off, and the
// journal is no longer hot. The Windows counterpart of the native crash
// test, through the Windows file, flush and lock calls. VZ_CRASH_KILLS sets
// the number of kills (default 12), VZ_CRASH_SEED the steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/lossdb/commands.h"
#include "platform/engine/database.h"
#include "platform/engine/host_tables.h"
#include "platform/paradox/journal.h"
#include "tests/native/durability/loss_model.h"
#include "tests/native/engine/temp_dir.h"
#include "tests/win/durability/worker_process.h"

namespace durabilitytest {
namespace {

TEST(WindowsCrash, KilledWriterLeavesEverySaveWholeOrUndone) {
  const int kills = env_or("VZ_CRASH_KILLS", 12);
  std::mt19937 rng(static_cast<unsigned>(env_or("VZ_CRASH_SEED", 20261223)));
  std::uniform_int_distribution<int> step(1, 60);  // a save takes some 20 to 30 steps
  enginetest::TempDir dir, scratch;
  engine::create_host_tables(*engine::Database::open_directory(dir.path()));
  const std::string progress = scratch.file("progress");
  int saves = 0, mid_save = 0;
  for (int kill = 0; kill < kills; ++kill) {
    const int at_step = step(rng);
    std::remove(progress.c_str());
    const long code = run_worker("crash-writer " + quoted(dir.path()) + " " + std::to_string(saves) + " " +
                                 std::to_string(at_step) + " " + quoted(progress));
    ASSERT_EQ(code, 137) << "the writer did not die at step " << at_step << " of kill " << kill;
    std::error_code ec;
    const auto whole = std::filesystem::file_size(progress, ec);
    const int finished = saves + static_cast<int>(ec ? 0 : whole);
    if (paradox::journal_is_hot(dir.file("Verliezen.db.jnl"))) ++mid_save;
    std::string why;
    const int held = saves_held(dir.path(), finished, why);
    ASSERT_GE(held, 0) << "kill " << kill << " at step " << at_step << ": " << why;
    EXPECT_FALSE(paradox::journal_is_hot(dir.file("Verliezen.db.jnl"))) << "opening leaves the journal hot";
    std::ostringstream out;
    std::vector<std::string> faults = lossdb::check_tables(dir.path(), out);
    ASSERT_TRUE(faults.empty()) << "kill " << kill << ": " << faults.front();
    saves = held;
  }
  EXPECT_GT(mid_save, 0) << "no kill fell inside a save";
  std::printf("%d kills, %d saves made, %d kills left a journal to replay\n", kills, saves, mid_save);
}

}  // namespace
}  // namespace durabilitytest
