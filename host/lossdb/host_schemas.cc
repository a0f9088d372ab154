#include "host/lossdb/host_schemas.h"

namespace lossdb {
namespace {

using engine::FieldType;

engine::TableSchema belplichtige() {
  engine::TableSchema s;
  s.fields = {{"ID", FieldType::AutoInc, 4},
              {"CORRESP_NAAM", FieldType::Alpha, 30},
              {"P_NAAM", FieldType::Alpha, 30},
              {"FISCAAL_PARTNER", FieldType::Alpha, 1}};
  s.key_fields = 1;
  return s;
}

engine::TableSchema verliezen() {
  engine::TableSchema s;
  s.fields = {{"VOLGNR", FieldType::AutoInc, 4},
              {"ID", FieldType::Long, 4},
              {"OMSCHRIJVING", FieldType::Alpha, 70},
              {"BEDRAG", FieldType::Money, 8},
              {"AANGEVER", FieldType::Alpha, 1}};
  s.key_fields = 1;
  s.indexes = {{"Index_Verliezen", {"ID"}, true}};
  return s;
}

engine::TableSchema totalen() {
  engine::TableSchema s;
  s.fields = {{"VOLGNR", FieldType::AutoInc, 4}, {"ID", FieldType::Long, 4}, {"VERLIEZEN", FieldType::Money, 8}};
  s.key_fields = 1;
  s.indexes = {{"Index_Totalen", {"ID"}, true}};
  return s;
}

}  // namespace

const std::vector<HostTable>& host_tables() {
  static const std::vector<HostTable> tables = {
      {"Belplichtige", belplichtige()},
      {"Verliezen", verliezen()},
      {"B_Totalen", totalen()},
      {"P_Totalen", totalen()},
  };
  return tables;
}

}  // namespace lossdb
