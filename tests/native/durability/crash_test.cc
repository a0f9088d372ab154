// A writer process is killed at random moments while it saves; after every
// kill each table opens, passes lossdb check and holds the lines of either
// the save before the kill or the one the kill interrupted. Half the kills
// come from outside after a random pause; in the other half the writer kills
// itself at a random step of its saves (between two block writes, say), as
// the writes themselves take too little time for a pause to hit them often.
// VZ_CRASH_KILLS sets the number of kills (scripts/crash-test runs many),
// VZ_CRASH_SEED the moments.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>
#include <thread>

#include "host/lossdb/commands.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/dbi.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/table.h"
#include "platform/paradox/journal.h"
#include "tests/native/durability/child_process.h"
#include "tests/native/durability/loss_model.h"
#include "tests/native/engine/temp_dir.h"

namespace durabilitytest {
namespace {

int steps_left = 0;
void count_down_step() {
  if (--steps_left == 0) ::raise(SIGKILL);
}

// Saves from `from` on, reporting each finished save through the pipe, until
// killed; with a step count it kills itself at that step of its saves.
int writer(const std::string& dir, int from, int kill_at_step, Pipe& done) {
  if (kill_at_step > 0) {
    steps_left = kill_at_step;
    paradox::set_save_step_hook(count_down_step);
  }
  auto db = engine::Database::open_directory(dir);
  auto cursor = db->open_table("Verliezen")->open_cursor();
  for (int i = from;; ++i) {
    apply_save(*cursor, i);
    if (engine::DbiSaveChanges(cursor.get()) != 0) return 3;
    done.send(i + 1);
  }
}

TEST(Crash, KilledWriterLeavesEverySaveWholeOrUndone) {
  const int kills = env_int("VZ_CRASH_KILLS", 25);
  const unsigned seed = static_cast<unsigned>(env_int("VZ_CRASH_SEED", 20261223));
  enginetest::TempDir dir;
  engine::create_host_tables(*engine::Database::open_directory(dir.path()));
  std::mt19937 rng(seed);
  // Most kills land within the first saves of a child, a few later.
  std::uniform_int_distribution<int> pause_us(0, 30000);
  std::uniform_int_distribution<int> step(1, 60);  // a save takes some 20 to 30 steps
  int saves = 0, mid_save = 0;
  for (int kill = 0; kill < kills; ++kill) {
    const bool from_outside = kill % 2 == 0;
    const int delay = pause_us(rng), at_step = step(rng);
    Pipe done;
    {
      Child child([&] {
        done.close_read();
        return writer(dir.path(), saves, from_outside ? 0 : at_step, done);
      });
      if (from_outside) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        child.kill();
      }
      ASSERT_EQ(child.wait(), 128 + SIGKILL) << "the writer stopped by itself at kill " << kill;
    }
    const int finished = static_cast<int>(done.last(saves));
    if (paradox::journal_is_hot(dir.file("Verliezen.db.jnl"))) ++mid_save;
    std::string why;
    const int held = saves_held(dir.path(), finished, why);
    ASSERT_GE(held, 0) << "kill " << kill << (from_outside ? " after " + std::to_string(delay) + " us: "
                                                        : " at step " + std::to_string(at_step) + ": ") << why;
    EXPECT_FALSE(paradox::journal_is_hot(dir.file("Verliezen.db.jnl"))) << "opening leaves the journal hot";
    std::ostringstream out;
    std::vector<std::string> faults = lossdb::check_tables(dir.path(), out);
    ASSERT_TRUE(faults.empty()) << "kill " << kill << ": " << faults.front();
    saves = held;
  }
  std::printf("%d kills, %d saves made, %d kills left a journal to replay\n", kills, saves, mid_save);
}

}  // namespace
}  // namespace durabilitytest
