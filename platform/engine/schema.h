#pragma once
// The structure of a table: its fields, its primary key and its named
// secondary indexes.
#include <string>
#include <vector>

namespace engine {

// Paradox field type codes, as they stand in a table's field descriptors.
enum class FieldType : unsigned char {
  Alpha = 0x01,
  Date = 0x02,
  Short = 0x03,
  Long = 0x04,
  Money = 0x05,
  Number = 0x06,
  Logical = 0x09,
  Memo = 0x0C,
  Blob = 0x0D,
  FmtMemo = 0x0E,
  Ole = 0x0F,
  Graphic = 0x10,
  Time = 0x14,
  Timestamp = 0x15,
  AutoInc = 0x16,
  Bcd = 0x17,
  Bytes = 0x18,
};

struct FieldDef {
  std::string name;
  FieldType type = FieldType::Alpha;
  int size = 0;  // bytes in the record (alpha: characters; BCD: digits after the point as Paradox keeps it)
};

struct IndexDef {
  std::string name;                 // as the host names it, e.g. "Index_Verliezen"; matched without regard to case
  std::vector<std::string> fields;  // the first field is the one searched by key
  bool case_sensitive = true;
};

struct TableSchema {
  std::string table_name;  // file name of an open table (errors name it); ignored by create_table
  std::vector<FieldDef> fields;
  int key_fields = 0;  // the first key_fields fields form the primary key (0: no key)
  std::vector<IndexDef> indexes;

  // Index of the field with this name, compared without regard to case; -1 if none.
  int field_index(const std::string& name) const;
  // Like field_index, but throws base::DbError naming the table when unknown.
  int require_field(const std::string& name) const;
};

}  // namespace engine
