#pragma once
// Fixed-point money: a signed 64-bit count of ten-thousandths. Copies between
// money fields pass through this type, so four decimals survive unchanged.
#include <cmath>
#include <cstdint>

#include "platform/base/errors.h"

namespace base {

struct Currency {
  int64_t units = 0;  // value times 10000

  // Throws RangeError for a value that has no currency form (beyond about
  // 922 337 203 685 477, or not a number): a damaged amount must not turn
  // silently into another one.
  static Currency from_double(double v) {
    const double scaled = v * 10000.0;
    // 2^63 is the first double past the int64 range on either side.
    if (!(scaled > -9223372036854775808.0 && scaled < 9223372036854775808.0))
      throw RangeError("Bedrag buiten het bereik van een geldbedrag");
    return Currency{static_cast<int64_t>(std::llround(scaled))};
  }
  double to_double() const { return static_cast<double>(units) / 10000.0; }
  friend bool operator==(Currency a, Currency b) { return a.units == b.units; }
};

}  // namespace base
