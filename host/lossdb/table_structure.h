#pragma once
// The structure of a table that lossdb repair builds anew: its fields and
// key as the data file's header gives them, its secondary indexes as the
// headers of its .X?? files define them and, for the host's own tables, any
// index the host's definition has that those files no longer give.
#include <string>
#include <vector>

#include "host/lossdb/table_files.h"
#include "platform/engine/schema.h"
#include "platform/paradox/file_header.h"

namespace lossdb {

struct TableStructure {
  engine::TableSchema schema;
  std::vector<std::string> notes;  // indexes taken from the host's definition, or lost
};

// The host's definition of the table in this file (Verliezen.db, ...), or null.
const engine::TableSchema* host_schema(const std::string& data_file);
// The data file's header as lossdb create writes it for a host table.
paradox::FileHeader header_of_host_table(const std::string& data_file, const engine::TableSchema& schema);

TableStructure table_structure(const std::string& dir, const TableFiles& files, const paradox::FileHeader& data,
                               const engine::TableSchema* host);

}  // namespace lossdb
