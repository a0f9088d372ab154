// A second program that holds a table's writer lock for a while, as another
// workstation in the middle of a change does.
//   window_lock_holder LOCKFILE LABEL MILLISECONDS EVENT
// Takes the writer lock, sets the named event (made by the test) once it
// holds it, keeps it the given time and ends, which lets go of it.
#include <windows.h>

#include <cstdlib>
#include <exception>

#include "platform/engine/lock_file.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  try {
    engine::LockFile lock(argv[1], argv[2]);
    lock.lock(engine::LockFile::Lock::Writer, true, "hold the table for a test");
    if (HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[4])) {
      SetEvent(held);
      CloseHandle(held);
    }
    Sleep(static_cast<DWORD>(std::atoi(argv[3])));
    lock.unlock(engine::LockFile::Lock::Writer);
    return 0;
  } catch (const std::exception&) {
    return 1;
  }
}
