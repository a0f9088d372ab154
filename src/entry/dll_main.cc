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
// The connection to a database server that the engine keeps between calls
// (platform/engine/server_connections.h) is closed on FreeLibrary, so that
// a host that loads and frees the library for each call leaves no
// connection behind on the server per call; at process end nothing is said
// to the driver any more (other DLLs may be unloaded already) and the
// system closes the socket.
#include <windows.h>

#include "platform/engine/server_connections.h"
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

// process_ending: DllMain's `reserved` was not NULL (the process ends,
// rather than FreeLibrary).
void stop(bool process_ending) {
  entry::FpuGuard fpu;
  // First, so that the data module's databases closing below leave their
  // connections alone too.
  if (process_ending) engine::leave_server_connections_to_the_system();
  try {
    entry::stop_application();
  } catch (...) {
    // Unloading goes on regardless; there is nobody left to tell.
  }
  // FreeLibrary: the data module has handed its connection back by now;
  // each kept one is logged off (ODBC's SQLDisconnect).
  try {
    engine::close_idle_connections();
  } catch (...) {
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
      stop(reserved != nullptr);
      return TRUE;
    default:
      return TRUE;
  }
}
