#include "src/support/registry_procs.h"

#include "platform/ui/registry.h"

namespace support {

int ReadRegInteger(const std::string& key_path, const std::string& value_name, int default_value) {
  int result = default_value;
  // Read-only access: a user who may not write below the key still gets the
  // stored values instead of the defaults.
  ui::Registry registry(HKEY_CURRENT_USER, /*read_only=*/true);
  // A fresh registry object has no open key, so a path without the leading
  // backslash is taken from the root as well.
  if (registry.open_key(key_path, /*can_create=*/false)) {
    if (registry.value_exists(value_name)) result = registry.read_integer(value_name);
    registry.close_key();
  }
  // The registry object closes the key on every way out, the throwing read
  // included.
  return result;
}

}  // namespace support
