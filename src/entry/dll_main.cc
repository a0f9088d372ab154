// Start-up and unload of Verliezen.dll.
//
// Attach: the application object and DataModule1 come up (through the window
// seam); nothing is opened and no message loop runs. A start-up that fails
// makes the load fail (ERROR_DLL_INIT_FAILED), so the host learns at
// LoadLibrary rather than at its first call; no message box here, because
// user32 must not be driven under the loader lock.
// Detach, on FreeLibrary and at process end alike: the application object
// destroys what it owns, then the call state (with its totals-table name) is
// released. The test aid of disk_full_setting.h is put in place first.
#include <windows.h>

#include "src/entry/call_state.h"
#include "src/entry/disk_full_setting.h"
#include "src/entry/fpu_guard.h"
#include "src/entry/window_seam.h"

namespace {

bool start() {
  entry::FpuGuard fpu;
  try {
    entry::install_disk_full_setting();
    entry::start_application();
    return true;
  } catch (...) {
    return false;
  }
}

void stop() {
  entry::FpuGuard fpu;
  try {
    entry::stop_application();
  } catch (...) {
    // Unloading goes on regardless; there is nobody left to tell.
  }
  entry::reset_call_state();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(instance);
      return start() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      stop();
      return TRUE;
    default:
      return TRUE;
  }
}
