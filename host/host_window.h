#pragma once
// The stand-in host's own main window: a plain top-level window placed at the
// host rectangle, which the library hides while its loss window is open and
// restores afterwards.

#include <windows.h>

namespace host {

// Creates and shows the window; throws std::runtime_error on failure.
HWND create_host_window(int left, int top, int right, int bottom);

}  // namespace host
