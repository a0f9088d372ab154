#include "src/support/window_settings.h"

#include "src/support/constants.h"
#include "src/support/registry_procs.h"

namespace support {

WindowSettings ReadWindowSettings(const std::string& key_path, int screen_width, int screen_height) {
  WindowSettings s;
  s.left = ReadRegInteger(key_path, LeftValueName, 0);
  s.top = ReadRegInteger(key_path, TopValueName, 0);
  s.width = ReadRegInteger(key_path, WidthValueName, screen_width);
  s.height = ReadRegInteger(key_path, HeightValueName, screen_height);
  s.tab_height = ReadRegInteger(key_path, TabHeightValueName, DefaultTabHeight);
  return s;
}

}  // namespace support
