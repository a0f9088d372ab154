#include "src/support/constants.h"

#include <gtest/gtest.h>

namespace {

TEST(ConstantsTest, WindowInfoKeyJoinsBothHalvesWithNothingBetween) {
  EXPECT_EQ(support::WindowInfoKeyPath(), "\\Software\\Zentra\\Z2009\\WindowInfo");
}

// A colour reference keeps red in the lowest byte: the banner of the
// belastingplichtige is pure red, not pure blue.
TEST(ConstantsTest, ColoursAreBlueGreenRedReferences) {
  struct Case { uint32_t colour; int red, green, blue; };
  const Case cases[] = {
      {support::ColorGridRowBrowse, 0, 114, 168},
      {support::ColorGridCellBrowse, 0, 81, 119},
      {support::ColorBannerBelastingplichtige, 255, 0, 0},
      {support::ColorBannerPartner, 0, 191, 0},
      {support::ColorMenuChecked, 255, 128, 0},
      {support::ColorMenuSelect, 170, 227, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.colour & 0xFF, static_cast<uint32_t>(c.red)) << std::hex << c.colour;
    EXPECT_EQ((c.colour >> 8) & 0xFF, static_cast<uint32_t>(c.green)) << std::hex << c.colour;
    EXPECT_EQ((c.colour >> 16) & 0xFF, static_cast<uint32_t>(c.blue)) << std::hex << c.colour;
    EXPECT_EQ(c.colour >> 24, 0u) << std::hex << c.colour;
  }
}

}  // namespace
