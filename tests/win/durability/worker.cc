// The writer processes of the Windows crash and sharing tests.
//   durability_worker declarant DIR ID ROUNDS EVENT
//   durability_worker increment DIR ROUNDS EVENT
//       Wait until the test sets the named event, so that both workers start
//       together, then run the rounds; the exit code is their result.
//   durability_worker sql-increment DIR ROUNDS EVENT
//       Runs the read-modify-write statement on B_Totalen ROUNDS times.
//   durability_worker closing DIR ROUNDS EVENT
//       Adds a line for belastingplichtige 1 and runs the totals statement,
//       ROUNDS times.
//   durability_worker churn DIR ROUNDS EVENT
//   durability_worker check DIR RUNS EVENT
//       Change the loss lines, and run lossdb check beside it (stopping the
//       churn when done; exit code: the faulty checks).
//   durability_worker crash-writer DIR FROM STEP PROGRESS
//       Makes saves FROM, FROM + 1, ... of the loss model and kills itself
//       (exit code 137) at step STEP of its saves; after each whole save it
//       adds one byte to the file PROGRESS.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/dbi.h"
#include "platform/engine/table.h"
#include "platform/paradox/journal.h"
#include "tests/native/durability/loss_model.h"
#include "tests/native/durability/sharing_work.h"

namespace {

void wait_for_start(const char* event_name) {
  HANDLE start = OpenEventA(SYNCHRONIZE, FALSE, event_name);
  if (!start) return;  // the test is gone or set none: start at once
  WaitForSingleObject(start, 60000);
  CloseHandle(start);
}

int steps_left = 0;
void count_down_step() {
  if (--steps_left == 0) TerminateProcess(GetCurrentProcess(), 137);
}

int crash_writer(const std::string& dir, int from, int kill_at_step, const std::string& progress) {
  steps_left = kill_at_step;
  paradox::set_save_step_hook(count_down_step);
  auto cursor = engine::Database::open_directory(dir)->open_table("Verliezen")->open_cursor();
  for (int i = from;; ++i) {
    durabilitytest::apply_save(*cursor, i);
    if (engine::DbiSaveChanges(cursor.get()) != 0) return 3;
    std::FILE* f = std::fopen(progress.c_str(), "ab");
    if (!f) return 4;
    std::fputc('+', f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "declarant" && argc == 6) {
      wait_for_start(argv[5]);
      return durabilitytest::declarant(argv[2], std::atoll(argv[3]), std::atoi(argv[4]));
    }
    if (what == "increment" && argc == 5) {
      wait_for_start(argv[4]);
      return durabilitytest::incrementer(argv[2], std::atoi(argv[3]));
    }
    if (what == "closing" && argc == 5) {
      wait_for_start(argv[4]);
      return durabilitytest::closing_workstation(argv[2], std::atoi(argv[3]));
    }
    if (what == "sql-increment" && argc == 5) {
      wait_for_start(argv[4]);
      return durabilitytest::sql_incrementer(argv[2], std::atoi(argv[3]));
    }
    if (what == "churn" && argc == 5) {
      wait_for_start(argv[4]);
      return durabilitytest::churn(argv[2], std::atoi(argv[3]));
    }
    if (what == "check" && argc == 5) {
      wait_for_start(argv[4]);
      return durabilitytest::checker(argv[2], std::atoi(argv[3]));
    }
    if (what == "crash-writer" && argc == 6) return crash_writer(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    std::fprintf(stderr,
                 "usage: durability_worker declarant DIR ID ROUNDS EVENT | increment DIR ROUNDS EVENT"
                 " | sql-increment DIR ROUNDS EVENT | churn DIR ROUNDS EVENT | check DIR RUNS EVENT"
                 " | crash-writer DIR FROM STEP PROGRESS\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "durability_worker: %s\n", e.what());
    return 99;
  }
}
