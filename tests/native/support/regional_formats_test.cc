#include "src/support/regional_formats.h"

#include <gtest/gtest.h>

#include "platform/base/format_settings.h"

namespace {

class RegionalFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = base::format_settings(); }
  void TearDown() override { base::format_settings() = saved_; }
  base::FormatSettings saved_;
};

TEST_F(RegionalFormatsTest, ForcesTheDutchSettings) {
  base::format_settings() = base::FormatSettings{};
  support::SetRegionalFormats();
  const base::FormatSettings& fs = base::format_settings();
  EXPECT_EQ(fs.short_date_format, "dd-mm-yy");
  EXPECT_EQ(fs.long_date_format, "dd-mm-yyyy");
  EXPECT_EQ(fs.decimal_separator, ',');
  EXPECT_EQ(fs.thousand_separator, '.');
  EXPECT_EQ(fs.date_separator, '-');
  EXPECT_EQ(fs.time_separator, ':');
  EXPECT_EQ(fs.currency_string, std::string(1, '\x80'));
}

TEST_F(RegionalFormatsTest, ConversionsFollowTheForcedSettings) {
  support::SetRegionalFormats();
  const base::FormatSettings& fs = base::format_settings();
  EXPECT_EQ(base::format_float("#,0", 1234567), "1.234.567");
  EXPECT_EQ(base::format_date(fs.short_date_format, 2009, 3, 5), "05-03-09");
  EXPECT_EQ(base::format_date(fs.long_date_format, 2009, 3, 5), "05-03-2009");
  EXPECT_DOUBLE_EQ(base::parse_float("1.234,5"), 1234.5);
}

TEST_F(RegionalFormatsTest, LeavesTheOtherSettingsAlone) {
  base::format_settings().long_month_names[2] = "maart";
  support::SetRegionalFormats();
  EXPECT_EQ(base::format_settings().long_month_names[2], "maart");
}

}  // namespace
