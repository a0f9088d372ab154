// Reads the two totals tables through the engine, the way the host would
// after the call.
#include "host/totals_report.h"

#include <cstdio>
#include <exception>

#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/record.h"
#include "platform/engine/table.h"

namespace host {

namespace {

std::string verliezen_of(engine::Database& db, const char* table, int32_t id) {
  // The totals tables are keyed by the host's own NR; the belastingplichtige's
  // row is found by ID through the secondary index.
  auto cursor = db.open_table(table)->open_cursor("Index_Totalen");
  if (!cursor->seek(engine::Value(static_cast<int64_t>(id)))) return "<none>";
  engine::Record record = cursor->record();
  int field = record.schema().field_index("VERLIEZEN");
  if (record.is_null(field)) return "<null>";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", record.get(field).as_float());
  return text;
}

}  // namespace

void print_totals(const std::string& database_directory, int32_t id) {
  try {
    auto db = engine::Database::open_location(database_directory);
    for (const char* table : {"B_Totalen", "P_Totalen"})
      std::printf("%s.VERLIEZEN=%s\n", table, verliezen_of(*db, table, id).c_str());
  } catch (const std::exception& e) {
    std::printf("totals: %s\n", e.what());
  }
}

}  // namespace host
