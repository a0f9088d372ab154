#pragma once
// A picture of the whole screen (inside Wine's virtual desktop: the desktop)
// saved as a 24-bit .bmp, for a person to look at.
#include <string>

namespace e2e {

// False when the screen could not be read or the file not written.
bool save_screen(const std::string& path);

}  // namespace e2e
