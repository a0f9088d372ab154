// Money passes through currency (ten-thousandths in 64 bits) when it is
// copied: four decimals survive, and an amount with no currency form is an
// error instead of a different amount.
#include "platform/base/currency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Currency, KeepsFourDecimals) {
  struct Case { double value; int64_t units; };
  for (const Case& c : {Case{12345.6789, 123456789}, Case{-500.0, -5000000}, Case{0.0, 0},
                        Case{0.0001, 1}, Case{900000000000000.0, 9000000000000000000}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(base::Currency::from_double(c.value).units, c.units);
  }
  EXPECT_DOUBLE_EQ(base::Currency::from_double(12345.6789).to_double(), 12345.6789);
}

TEST(Currency, RefusesAmountsWithoutACurrencyForm) {
  for (double v : {1e300, -1e300, 922337203685478.0, -922337203685478.0,
                   std::numeric_limits<double>::infinity(), std::nan("")}) {
    SCOPED_TRACE(v);
    EXPECT_THROW(base::Currency::from_double(v), base::RangeError);
  }
}

}  // namespace
