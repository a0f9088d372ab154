#pragma once
// The five window values that the host product keeps for the loss window.
#include <string>

namespace support {

// Size and place of the loss window and the height of its page tabs, as read
// from the registry with their defaults: 0, 0, the screen's width, the
// screen's height and DefaultTabHeight. Raw values: the window applies the
// tab height as a 16-bit signed number.
struct WindowSettings {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int tab_height = 0;
};

// Reads the five values of `key_path` (WindowInfoKeyPath() for the real key)
// as ReadRegInteger reads one, with the key opened once for all five, in the
// order Left, Top, Width, Height, TabHeight. A value of the wrong kind stops
// the reads with ReadRegInteger's error.
WindowSettings ReadWindowSettings(const std::string& key_path, int screen_width, int screen_height);

}  // namespace support
