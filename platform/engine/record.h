#pragma once
// One record of a table: its bytes as stored, read and written field by field.
//
// A record rewritten through set() keeps every other field's bytes exactly as
// they were read, so fields the library does not know survive an update.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/schema.h"
#include "platform/engine/value.h"

namespace engine {

// Where a field lies in the records of its table and how it reads.
struct FieldPlace {
  int offset = 0;
  int width = 0;
  FieldType type = FieldType::Alpha;
};
// Every field's place, worked out once for a reader that decodes the same
// fields of many records (Record::get works it out at every call).
std::vector<FieldPlace> field_places(const TableSchema& schema);

class Record {
 public:
  Record() = default;
  Record(std::shared_ptr<const TableSchema> schema, std::vector<uint8_t> bytes);

  // A record with every field empty (null).
  static Record blank(std::shared_ptr<const TableSchema> schema);

  const TableSchema& schema() const { return *schema_; }
  Value get(int field) const;
  bool is_null(int field) const;
  // Throws base::DbError when the value does not fit the field (text too long,
  // wrong kind), naming the field.
  void set(int field, const Value& value);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Puts these bytes (a record of the same table, so of the same width) in
  // place of the record's own, without allocating; bytes receives the old ones.
  void swap_bytes(std::vector<uint8_t>& bytes);

 private:
  std::shared_ptr<const TableSchema> schema_;
  std::vector<uint8_t> bytes_;
};

}  // namespace engine
