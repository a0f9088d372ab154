// The totals report while the build has no engine: nothing to read with.
#include "host/totals_report.h"

namespace host {

void print_totals(const std::string&, int32_t) {}

}  // namespace host
