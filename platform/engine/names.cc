#include "platform/engine/names.h"

#include "platform/paradox/key_layout.h"

namespace engine {

std::string upper_name(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = static_cast<char>(paradox::fold_1252(static_cast<uint8_t>(c)));
  return out;
}

// Letter by letter, without building the upper-case copies: opening a table
// compares its name with every name in the directory.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] &&
        paradox::fold_1252(static_cast<uint8_t>(a[i])) != paradox::fold_1252(static_cast<uint8_t>(b[i])))
      return false;
  return true;
}

}  // namespace engine
