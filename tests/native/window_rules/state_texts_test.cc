#include "src/window/rules/state_texts.h"

#include <gtest/gtest.h>

namespace {

using data::DataSetState;
using window_rules::StateText;

TEST(StateTextsTest, EveryStateHasItsText) {
  struct Case { DataSetState state; const char* text; };  // nullptr: no change
  const Case cases[] = {
      {DataSetState::Inactive, "Niet Actief"}, {DataSetState::Browse, "Bladeren"},
      {DataSetState::Edit, "Wijzigen"},        {DataSetState::Insert, "Invoegen"},
      {DataSetState::SetKey, "Niet Actief"},   {DataSetState::CalcFields, "Calc"},
      {DataSetState::Filter, nullptr},         {DataSetState::NewValue, nullptr},
      {DataSetState::OldValue, nullptr},       {DataSetState::CurValue, nullptr},
      {DataSetState::BlockRead, nullptr},      {DataSetState::InternalCalc, nullptr},
      {DataSetState::Opening, nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> text = StateText(c.state);
    if (c.text == nullptr) {
      EXPECT_FALSE(text.has_value()) << static_cast<int>(c.state);
    } else {
      ASSERT_TRUE(text.has_value()) << static_cast<int>(c.state);
      EXPECT_EQ(*text, c.text);
    }
  }
}

}  // namespace
