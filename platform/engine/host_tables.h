#pragma once
// The host's four tables, defined once for `lossdb create` and the tests.
//
//   Belplichtige.db  ID (+, key), CORRESP_NAAM A30, P_NAAM A30, FISCAAL_PARTNER A1
//   Verliezen.db     NR (+, key), ID I, OMSCHRIJVING A70, BEDRAG $, AANGEVER A1
//                    secondary index Index_Verliezen on ID
//   B_Totalen.db,    NR (+, key), ID I, VERLIEZEN $
//   P_Totalen.db     secondary index Index_Totalen on ID
//
// A Paradox secondary index needs a keyed table, so the loss lines and the
// totals carry an autoincrement NR of the host's own as their primary key,
// before the ID they are searched by. The library never reads or writes NR;
// new rows get their number from the table.
#include <string>
#include <vector>

#include "platform/engine/schema.h"

namespace engine {

class Database;

struct HostTable {
  std::string name;  // file name, e.g. "Verliezen.db"
  TableSchema schema;
};

std::vector<HostTable> host_table_schemas();

// Creates each of the four tables that does not exist yet in the database.
void create_host_tables(Database& db);

}  // namespace engine
