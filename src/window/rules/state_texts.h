#pragma once
// What panel 0 of the loss page's status bar says about the loss table.
#include <optional>
#include <string>

#include "platform/data/dataset_state.h"

namespace window_rules {

// The panel text for a data set state: "Niet Actief" when closed and also
// while a key search is prepared, "Bladeren" browsing, "Wijzigen" editing,
// "Invoegen" inserting, "Calc" while calculated fields are computed. The
// other states have no text: the panel keeps what it showed (no value).
std::optional<std::string> StateText(data::DataSetState state);

}  // namespace window_rules
