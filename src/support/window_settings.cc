#include "src/support/window_settings.h"

#include "platform/ui/registry.h"
#include "src/support/constants.h"

namespace support {

WindowSettings ReadWindowSettings(const std::string& key_path, int screen_width, int screen_height) {
  // One opening of the key for the five values: under Wine each opening,
  // query and close is a round trip to the registry server, and this is read
  // before the window's first paint.
  ui::Registry registry(HKEY_CURRENT_USER, /*read_only=*/true);
  const bool open = registry.open_key(key_path, /*can_create=*/false);
  auto read = [&](const std::string& name, int default_value) {
    return open && registry.value_exists(name) ? registry.read_integer(name) : default_value;
  };
  WindowSettings s;
  s.left = read(LeftValueName, 0);
  s.top = read(TopValueName, 0);
  s.width = read(WidthValueName, screen_width);
  s.height = read(HeightValueName, screen_height);
  s.tab_height = read(TabHeightValueName, DefaultTabHeight);
  return s;
}

}  // namespace support
