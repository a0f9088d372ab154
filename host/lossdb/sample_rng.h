#pragma once
// A small deterministic random generator for sample data.
//
// The same seed gives the same sequence on every platform and compiler, which
// the standard library's distributions do not promise; seeded sample
// databases are therefore identical on Linux and under Wine.
#include <cstdint>

namespace lossdb {

class SampleRng {
 public:
  explicit SampleRng(uint64_t seed) : state_(seed) {}

  // The next 64 random bits (splitmix64).
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // A number in [0, bound); bound must be positive. The slight bias of the
  // modulo does not matter for sample data.
  uint64_t below(uint64_t bound) { return next() % bound; }

  // A number in [low, high], both included.
  int64_t between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(below(static_cast<uint64_t>(high - low) + 1));
  }

  // True with the given chance in percent.
  bool percent(int chance) { return below(100) < static_cast<uint64_t>(chance); }

 private:
  uint64_t state_;
};

}  // namespace lossdb
