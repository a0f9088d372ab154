#include "platform/engine/names.h"

#include "platform/paradox/key_layout.h"

namespace engine {

std::string upper_name(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = static_cast<char>(paradox::fold_1252(static_cast<uint8_t>(c)));
  return out;
}

bool same_name(const std::string& a, const std::string& b) { return upper_name(a) == upper_name(b); }

}  // namespace engine
