#include "host/lossdb/table_structure.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/engine/directory_files.h"
#include "platform/engine/host_tables.h"
#include "platform/engine/names.h"
#include "platform/paradox/field_codec.h"
#include "platform/paradox/pager.h"

namespace lossdb {
namespace {

int fixed_size(engine::FieldType t) {
  using engine::FieldType;
  switch (t) {
    case FieldType::Short: return 2;
    case FieldType::Long: case FieldType::Date: case FieldType::Time: case FieldType::AutoInc: return 4;
    case FieldType::Money: case FieldType::Number: case FieldType::Timestamp: return 8;
    case FieldType::Logical: return 1;
    default: return 0;
  }
}

bool is_secondary_entries(const std::string& name) {
  return is_index_file_name(name) && name.size() >= 4 && (name[name.size() - 3] == 'X' || name[name.size() - 3] == 'x');
}

// The index an .X?? file's header defines; throws base::DbError when the
// header cannot be read or does not fit the table.
engine::IndexDef index_of(const std::string& path, const std::string& label, const paradox::FileHeader& data) {
  auto pager = paradox::Pager::open(path, label);
  paradox::FileHeader x = paradox::parse_header(pager->header(), label);
  const int k = data.key_fields;
  const int m = static_cast<int>(x.fields.size()) - k - 1;
  if (x.is_index_file() || m < 1) throw base::DbError(label + ": damaged header (not an index of the table)");
  engine::IndexDef def;
  for (int i = 0; i < m; ++i) {
    int number = i < static_cast<int>(x.field_numbers.size()) ? x.field_numbers[i] : 0;
    if (number < 1 || number > static_cast<int>(data.fields.size()))
      throw base::DbError(label + ": damaged header (field numbers)");
    def.fields.push_back(data.fields[number - 1].name);
  }
  def.name = !x.index_name.empty() ? x.index_name : def.fields[0];
  def.case_sensitive = !x.case_insensitive;
  return def;
}

bool has_index(const engine::TableSchema& s, const std::string& name) {
  return std::any_of(s.indexes.begin(), s.indexes.end(),
                     [&](const engine::IndexDef& d) { return engine::same_name(d.name, name); });
}

}  // namespace

const engine::TableSchema* host_schema(const std::string& data_file) {
  static const std::vector<engine::HostTable> tables = engine::host_table_schemas();
  for (const engine::HostTable& t : tables)
    if (engine::same_name(t.name, data_file)) return &t.schema;
  return nullptr;
}

paradox::FileHeader header_of_host_table(const std::string& data_file, const engine::TableSchema& schema) {
  paradox::FileHeader h;
  h.file_type = schema.key_fields > 0 ? paradox::kKeyedData : paradox::kUnkeyedData;
  h.block_code = 4;
  h.header_size = 0x800;
  h.version = paradox::kVersion7;
  h.code_page = paradox::kCodePage1252;
  h.key_fields = static_cast<int16_t>(schema.key_fields);
  h.table_name = data_file;
  int offset = 0;
  for (const engine::FieldDef& f : schema.fields) {
    paradox::FieldDesc d;
    d.name = f.name;
    d.code = static_cast<uint8_t>(f.type);
    d.size = static_cast<uint8_t>(f.size ? f.size : fixed_size(f.type));
    d.width = paradox::field_width(d.code, d.size);
    d.offset = offset;
    offset += d.width;
    h.fields.push_back(d);
  }
  h.record_size = static_cast<uint16_t>(offset);
  return h;
}

TableStructure table_structure(const std::string& dir, const TableFiles& files, const paradox::FileHeader& data,
                               const engine::TableSchema* host) {
  TableStructure s;
  for (const paradox::FieldDesc& f : data.fields)
    s.schema.fields.push_back(engine::FieldDef{f.name, static_cast<engine::FieldType>(f.code), f.size});
  s.schema.key_fields = data.key_fields;
  std::vector<std::string> entries;
  for (const std::string& n : files.indexes)
    if (is_secondary_entries(n)) entries.push_back(n);
  std::sort(entries.begin(), entries.end());
  for (const std::string& n : entries) {
    try {
      engine::IndexDef def = index_of(engine::join_path(dir, n), n, data);
      if (!has_index(s.schema, def.name)) s.schema.indexes.push_back(def);
    } catch (const base::DbError& e) {
      s.notes.push_back(std::string(e.what()) + "; the index it held is not rebuilt from it");
    }
  }
  if (host && data.key_fields > 0) {
    for (const engine::IndexDef& def : host->indexes) {
      if (has_index(s.schema, def.name)) continue;
      // A table of another structure under a host table's name keeps what it has.
      if (std::any_of(def.fields.begin(), def.fields.end(),
                      [&](const std::string& f) { return s.schema.field_index(f) < 0; }))
        continue;
      s.schema.indexes.push_back(def);
      s.notes.push_back("index " + def.name + " made anew from the host's definition of the table");
    }
  }
  return s;
}

}  // namespace lossdb
