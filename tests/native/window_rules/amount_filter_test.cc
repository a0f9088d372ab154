#include "src/window/rules/amount_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using window_rules::FilterAmountKey;

bool Kept(char c) {
  char key = c;
  FilterAmountKey(key);
  EXPECT_TRUE(key == c || key == 0) << static_cast<int>(c);
  return key == c;
}

// Every character but 0 (nothing to drop): exactly the listed ones pass.
TEST(AmountFilterTest, KeepsOnlyBackspacePercentApostropheMinusAndDigits) {
  const std::string kept = std::string("\b%'-0123456789");
  for (int code = 1; code < 256; ++code) {
    char c = static_cast<char>(code);
    bool listed = kept.find(c) != std::string::npos;
    EXPECT_EQ(Kept(c), listed) << "code " << code;
  }
}

// Typing "1.250,-" leaves 1250 followed by a minus sign.
TEST(AmountFilterTest, TypedAmountKeepsDigitsAndMinus) {
  std::string typed;
  for (char c : std::string("1.250,-E+ \r\t")) {
    char key = c;
    FilterAmountKey(key);
    if (key != 0) typed += key;
  }
  EXPECT_EQ(typed, "1250-");
}

}  // namespace
