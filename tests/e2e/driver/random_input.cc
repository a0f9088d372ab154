#include "tests/e2e/driver/random_input.h"

#include <random>

namespace e2e {

namespace {

// Picks from the raw generator's output, so that the steps depend on the
// seed only and not on a library's distributions.
class Picker {
 public:
  explicit Picker(uint32_t seed) : generator_(seed) {}
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(generator_() % n); }
  template <typename T, size_t N>
  const T& one_of(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::mt19937 generator_;
};

std::string amount(Picker& pick) {
  std::string text = pick.below(5) == 0 ? "-" : "";
  int digits = 1 + static_cast<int>(pick.below(5));
  for (int i = 0; i < digits; ++i) text += static_cast<char>('0' + pick.below(10));
  return text;
}

}  // namespace

std::vector<std::string> random_steps(uint32_t seed, int count) {
  static const char* const keys[] = {"ENTER", "ENTER", "ENTER", "DOWN", "DOWN", "UP",   "TAB",  "shift+TAB",
                                     "ESC",   "INSERT", "INSERT", "HOME", "END", "BACK", "DELETE", "LEFT",
                                     "RIGHT", "PGDN",  "PGUP"};
  static const char* const words[] = {"Verlies", "Huur 2009", "X", "12", "Caf\xe9", "oud", " ", "E"};
  static const char* const buttons[] = {"toolbar:1", "toolbar:1", "toolbar:3", "toolbar:4"};
  Picker pick(seed);
  std::vector<std::string> steps;
  for (int i = 0; i < count; ++i) {
    uint32_t kind = pick.below(20);
    if (kind < 9) steps.push_back(std::string("key:") + pick.one_of(keys));
    else if (kind < 12) steps.push_back("type:" + amount(pick));
    else if (kind < 16) steps.push_back(std::string("type:") + pick.one_of(words));
    else steps.push_back(pick.one_of(buttons));
  }
  return steps;
}

}  // namespace e2e
