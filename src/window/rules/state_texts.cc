#include "src/window/rules/state_texts.h"

namespace window_rules {

std::optional<std::string> StateText(data::DataSetState state) {
  using data::DataSetState;
  switch (state) {
    case DataSetState::Inactive: return "Niet Actief";
    case DataSetState::Browse: return "Bladeren";
    case DataSetState::Edit: return "Wijzigen";
    case DataSetState::Insert: return "Invoegen";
    case DataSetState::SetKey: return "Niet Actief";
    case DataSetState::CalcFields: return "Calc";
    default: return std::nullopt;
  }
}

}  // namespace window_rules
