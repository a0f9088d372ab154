#pragma once
// Fixed-point money: a signed 64-bit count of ten-thousandths. Copies between
// money fields pass through this type, so four decimals survive unchanged.
#include <cmath>
#include <cstdint>

namespace base {

struct Currency {
  int64_t units = 0;  // value times 10000

  static Currency from_double(double v) {
    return Currency{static_cast<int64_t>(std::llround(v * 10000.0))};
  }
  double to_double() const { return static_cast<double>(units) / 10000.0; }
  friend bool operator==(Currency a, Currency b) { return a.units == b.units; }
};

}  // namespace base
