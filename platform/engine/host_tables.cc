#include "platform/engine/host_tables.h"

#include "platform/engine/database.h"

namespace engine {
namespace {

FieldDef field(const char* name, FieldType type, int size = 0) { return FieldDef{name, type, size}; }

TableSchema totals_schema() {
  TableSchema s;
  s.fields = {field("NR", FieldType::AutoInc), field("ID", FieldType::Long), field("VERLIEZEN", FieldType::Money)};
  s.key_fields = 1;
  s.indexes = {IndexDef{"Index_Totalen", {"ID"}, true}};
  return s;
}

}  // namespace

std::vector<HostTable> host_table_schemas() {
  TableSchema belplichtige;
  belplichtige.fields = {field("ID", FieldType::AutoInc), field("CORRESP_NAAM", FieldType::Alpha, 30),
                         field("P_NAAM", FieldType::Alpha, 30), field("FISCAAL_PARTNER", FieldType::Alpha, 1)};
  belplichtige.key_fields = 1;

  TableSchema verliezen;
  verliezen.fields = {field("NR", FieldType::AutoInc), field("ID", FieldType::Long),
                      field("OMSCHRIJVING", FieldType::Alpha, 70), field("BEDRAG", FieldType::Money),
                      field("AANGEVER", FieldType::Alpha, 1)};
  verliezen.key_fields = 1;
  verliezen.indexes = {IndexDef{"Index_Verliezen", {"ID"}, true}};

  return {HostTable{"Belplichtige.db", belplichtige}, HostTable{"Verliezen.db", verliezen},
          HostTable{"B_Totalen.db", totals_schema()}, HostTable{"P_Totalen.db", totals_schema()}};
}

void create_host_tables(Database& db) {
  for (const auto& t : host_table_schemas())
    if (!db.table_exists(t.name)) db.create_table(t.name, t.schema);
}

}  // namespace engine
