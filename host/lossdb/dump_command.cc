#include "host/lossdb/commands.h"
#include "host/lossdb/location.h"
#include "host/lossdb/value_text.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/table.h"

namespace lossdb {

void dump_table(const std::string& dir, const std::string& table_name, std::ostream& out) {
  auto db = open_database(dir);
  if (!db->table_exists(table_name)) throw CommandError("there is no table " + table_name + " in " + dir);
  auto table = db->open_table(table_name);
  const engine::TableSchema& schema = *table->schema();

  std::vector<std::string> cells;
  for (const engine::FieldDef& f : schema.fields) cells.push_back(f.name);
  out << csv_line(cells) << '\n';

  auto cursor = table->open_cursor();
  for (bool more = cursor->first(); more; more = cursor->next()) {
    engine::Record record = cursor->record();
    cells.clear();
    for (size_t i = 0; i < schema.fields.size(); ++i) {
      cells.push_back(field_text(record.get(static_cast<int>(i)), schema.fields[i].type));
    }
    out << csv_line(cells) << '\n';
  }
  out.flush();
  if (!out) throw CommandError("writing the dump of " + table_name + " failed");
}

}  // namespace lossdb
