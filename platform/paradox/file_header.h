#pragma once
// The header of a Paradox file (.DB, .PX, .X??, .Y??): what the rest of the
// library needs from it, parsed with every offset and count bounds-checked.
//
// The raw header bytes are kept: a rewrite patches only the counters this
// library maintains, so bytes it does not understand survive unchanged.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/paradox/bytes.h"

namespace paradox {

enum FileType : uint8_t {
  kKeyedData = 0,
  kPrimaryIndex = 1,
  kUnkeyedData = 2,
  kSecondaryData = 3,     // .Xnn, single field
  kSecondaryIndexY = 4,   // .Ynn
  kSecondaryDataInc = 5,  // .Xnn, incrementing
  kSecondaryDataG = 6,    // .XGn
  kSecondaryIndexYG = 7,  // .YGn
  kSecondaryDataGInc = 8, // .XGn, incrementing
};

constexpr uint8_t kVersion7 = 0x0C;
constexpr uint16_t kCodePage1252 = 1252;

struct FieldDesc {
  uint8_t code = 0;
  uint8_t size = 0;
  std::string name;
  int width = 0;   // bytes in the record
  int offset = 0;  // position in the record
};

struct FileHeader {
  uint16_t record_size = 0;
  uint16_t header_size = 0;
  uint8_t file_type = 0;
  uint8_t block_code = 0;  // block size in KiB
  uint32_t num_records = 0;
  uint16_t used_blocks = 0;
  uint16_t file_blocks = 0;
  uint16_t first_block = 0;
  uint16_t last_block = 0;
  uint8_t index_field_number = 0;
  uint16_t root_block = 0;   // index files
  uint8_t levels = 0;        // index files
  int16_t key_fields = 0;
  uint8_t sort_order = 0;
  uint8_t version = 0;
  uint32_t auto_inc = 0;
  uint16_t first_free_block = 0;
  uint16_t code_page = 0;
  // Secondary index data files: the index ignores letter case. Kept in the
  // header byte at 0x2B, which Paradox's own files leave zero.
  bool case_insensitive = false;
  std::vector<FieldDesc> fields;
  std::string table_name;
  std::string sort_order_id;
  std::string index_name;          // secondary index data files
  std::vector<int16_t> field_numbers;  // as stored after the names (data and .X files)

  size_t block_size() const { return static_cast<size_t>(block_code) * 0x400; }
  bool is_index_file() const {
    return file_type == kPrimaryIndex || file_type == kSecondaryIndexY || file_type == kSecondaryIndexYG;
  }
  bool is_data_file() const { return !is_index_file(); }
  bool has_extended_part() const { return is_data_file() && version >= 5; }
};

// Parses and checks a header read from a file; label names the file in errors.
// Throws base::DbError ("<label>: not a Paradox table", "...: damaged header").
FileHeader parse_header(const Bytes& raw, const std::string& label);

// Builds the header bytes of a new file (level 7, code page 1252 unless set).
Bytes build_header(const FileHeader& header);

// Writes the counters this library maintains (record count, blocks, root,
// levels, autoincrement value, free list) into raw header bytes.
void patch_counters(const FileHeader& header, Bytes& raw);

}  // namespace paradox
