// One of the two processes of the Windows sharing test. It waits until the
// test sets the named event, so that both start together, then runs its
// rounds on the directory and exits with their result (0 when all went well).
//   durability_sharing_worker declarant DIR ID ROUNDS EVENT
//   durability_sharing_worker increment DIR ROUNDS EVENT
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tests/native/durability/sharing_work.h"

namespace {

void wait_for_start(const char* event_name) {
  HANDLE start = OpenEventA(SYNCHRONIZE, FALSE, event_name);
  if (!start) return;  // the test is gone or set none: start at once
  WaitForSingleObject(start, 60000);
  CloseHandle(start);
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
    std::fprintf(stderr, "usage: durability_sharing_worker declarant DIR ID ROUNDS EVENT | increment DIR ROUNDS EVENT\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "durability_sharing_worker: %s\n", e.what());
    return 99;
  }
}
