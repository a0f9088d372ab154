#pragma once
// What the host reads after the call: VERLIEZEN of the belastingplichtige's
// row in B_Totalen and in P_Totalen, printed as
//   B_Totalen.VERLIEZEN=<value>
//   P_Totalen.VERLIEZEN=<value>
// with "<none>" for a missing row and "<null>" for an empty field. Built
// only when the engine is part of the build; without it nothing is printed.

#include <cstdint>
#include <string>

namespace host {

void print_totals(const std::string& database_directory, int32_t belastingplichtige_id);

}  // namespace host
