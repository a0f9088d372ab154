#pragma once
// The host's four tables as lossdb creates them: names and structures.
//
// The library itself only reads and writes rows; the host (and lossdb in its
// place) creates the tables. Verliezen and the two totals tables carry a
// leading autoincrement key because a Paradox secondary index needs a keyed
// table.
#include <string>
#include <vector>

#include "platform/engine/schema.h"

namespace lossdb {

struct HostTable {
  std::string name;  // table name as the library uses it, e.g. "Verliezen"
  engine::TableSchema schema;
};

// The four tables in creation order: Belplichtige, Verliezen, B_Totalen, P_Totalen.
const std::vector<HostTable>& host_tables();

}  // namespace lossdb
