#pragma once
// The seam between the entry point and the loss window layer. GetVerliezen
// and the DLL's start-up and unload reach the application object, the data
// module and the loss window only through these functions.
//
// The Windows build links one definition of them: the loss window layer's
// (CMake target vz_loss_window) once it exists, window_seam_none.cc until
// then, and a recording stand-in in the contract test's DLL. Every function
// may throw; the entry point catches everything, so nothing reaches the host.

#include <string>

namespace entry {

// Load: initialises the application object and creates DataModule1, which
// points every table and query at the alias; nothing is opened.
void start_application();

// Call, step 2: creates this call's loss window, stores it as the call
// state's window before its creation steps run, then runs them. Runs before
// the rest of the call state is stored, so it sees the previous call's values.
void create_loss_window();

// Call, step 4: shows the call state's window modally; returns once the user
// has closed it (the declarant view is closed and the total stored by then).
void show_loss_window();

// Unload: the application object destroys what it owns (the data module,
// which closes any open table, and every window of this load). Also runs
// after a start_application that threw, so it must cope with a half start.
void stop_application();

// Last resort for a failure that escaped every handler of a call: tells the
// user, in the window layer's way, what went wrong.
void report_failure(const std::string& message);

}  // namespace entry
