// lossdb dump prints dates and timestamps as pxlib reads the same numbers.
#include <gtest/gtest.h>

#include "host/lossdb/value_text.h"
#include "tests/native/pxlib_peer/pxlib_c.h"

namespace pxpeer {
namespace {

TEST(DumpTextInPxlib, DatesAndTimestampsAgree) {
  PX_boot();
  pxdoc_t* doc = PX_new();
  // Both ends of the calendar, leap days, a century that is no leap year.
  for (long day : {1L, 59L, 60L, 365L, 366L, 693596L, 693655L, 693656L, 730120L, 730179L, 732676L, 3652059L}) {
    EXPECT_EQ(lossdb::date_text(day), PX_date2string(doc, day, "Y-m-d")) << day;
    double ms = static_cast<double>(day) * 86400000.0 + 45296000.0;
    EXPECT_EQ(lossdb::field_text(engine::Value(ms), engine::FieldType::Timestamp),
              PX_timestamp2string(doc, ms, "Y-m-d H:i:s"))
        << day;
  }
  PX_delete(doc);
}

}  // namespace
}  // namespace pxpeer
