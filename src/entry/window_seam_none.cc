// The seam as it stands while the library has no loss window yet: start-up,
// creation, show and unload do nothing, so a call stores its call state and
// hands the declarant straight back.
#include "src/entry/window_seam.h"

#include <windows.h>

namespace entry {

void start_application() {}
void create_loss_window() {}
void show_loss_window() {}
void stop_application() {}

void report_failure(const std::string& message) {
  MessageBoxA(nullptr, message.c_str(), "Verliezen", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace entry
