#include "platform/paradox/file_header.h"

#include <cstring>

#include "platform/base/errors.h"
#include "platform/paradox/error_codes.h"
#include "platform/paradox/field_codec.h"

namespace paradox {
namespace {

constexpr size_t kFixedPart = 0x58;
constexpr size_t kExtendedPart = 0x78;
constexpr uint8_t kCaseFlagOffset = 0x2B;  // secondary index files only

[[noreturn]] void damaged(const std::string& label, const std::string& what) {
  throw base::DbError(label + ": damaged header (" + what + ")", kErrDamaged);
}

size_t table_name_length(uint8_t version) { return version >= kVersion7 ? 261 : 79; }

bool valid_block_code(uint8_t c) { return c == 1 || c == 2 || c == 3 || c == 4 || c == 8 || c == 16 || c == 32; }

// Reads a zero-terminated string starting at pos; false when no terminator
// lies inside the header.
bool read_cstring(const Bytes& raw, size_t limit, size_t& pos, std::string& out) {
  if (pos >= limit) return false;
  const void* zero = std::memchr(raw.data() + pos, 0, limit - pos);
  if (!zero) return false;
  const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(zero) - raw.data());
  out.assign(reinterpret_cast<const char*>(raw.data() + pos), end - pos);
  pos = end + 1;
  return true;
}

size_t field_info_offset(const FileHeader& h) { return h.has_extended_part() ? kExtendedPart : kFixedPart; }

}  // namespace

FileHeader parse_header(const Bytes& raw, const std::string& label) {
  if (raw.size() < kFixedPart) throw base::DbError(label + ": not a Paradox table (file too short)", kErrDamaged);
  FileHeader h;
  const uint8_t* p = raw.data();
  h.record_size = get_u16(p + 0x00);
  h.header_size = get_u16(p + 0x02);
  h.file_type = p[0x04];
  h.block_code = p[0x05];
  h.version = p[0x39];
  if (h.file_type > kSecondaryDataGInc || !valid_block_code(h.block_code) || h.version < 3 ||
      h.version > 0x0F || h.record_size == 0 || h.header_size < kFixedPart)
    throw base::DbError(label + ": not a Paradox table", kErrDamaged);
  if (h.header_size > raw.size()) damaged(label, "header size beyond the end of the file");
  h.num_records = get_u32(p + 0x06);
  h.used_blocks = get_u16(p + 0x0A);
  h.file_blocks = get_u16(p + 0x0C);
  h.first_block = get_u16(p + 0x0E);
  h.last_block = get_u16(p + 0x10);
  h.index_field_number = p[0x15];
  h.root_block = get_u16(p + 0x1E);
  h.levels = p[0x20];
  int16_t num_fields = get_i16(p + 0x21);
  h.key_fields = get_i16(p + 0x23);
  h.sort_order = p[0x29];
  h.auto_inc = get_u32(p + 0x49);
  h.first_free_block = get_u16(p + 0x4D);
  if (h.has_extended_part() && h.header_size >= kExtendedPart) h.code_page = get_u16(p + 0x6A);
  if (h.file_type != kKeyedData && h.file_type != kUnkeyedData && h.file_type != kPrimaryIndex)
    h.case_insensitive = p[kCaseFlagOffset] != 0;

  const size_t limit = h.header_size;
  if (num_fields <= 0 || num_fields > 255) damaged(label, "field count");
  if (h.key_fields < 0 || h.key_fields > num_fields) damaged(label, "key field count");
  if (h.block_size() < 6 + static_cast<size_t>(h.record_size)) damaged(label, "record larger than a block");
  if (h.is_index_file() && h.levels > 16) damaged(label, "index levels");

  size_t pos = field_info_offset(h);
  if (pos + 2 * static_cast<size_t>(num_fields) > limit) damaged(label, "field descriptors");
  int offset = 0;
  h.fields.reserve(static_cast<size_t>(num_fields));
  for (int i = 0; i < num_fields; ++i) {
    FieldDesc f;
    f.code = p[pos + 2 * i];
    f.size = p[pos + 2 * i + 1];
    f.width = field_width(f.code, f.size);
    if (f.width == 0) damaged(label, "field " + std::to_string(i + 1) + " has an impossible size");
    f.offset = offset;
    offset += f.width;
    h.fields.push_back(f);
  }
  const int expected = h.is_index_file() ? offset + 6 : offset;
  if (expected != h.record_size) damaged(label, "record size does not match the fields");
  pos += 2 * num_fields;

  // Table name pointer, field name pointers (data files only), table name.
  pos += 4;
  if (h.is_data_file()) pos += 4 * static_cast<size_t>(num_fields);
  const size_t name_len = table_name_length(h.version);
  if (pos + name_len > limit) {
    if (h.is_data_file()) damaged(label, "table name");
    return h;
  }
  {
    size_t n = 0;
    while (n < name_len && raw[pos + n] != 0) ++n;
    h.table_name.assign(reinterpret_cast<const char*>(raw.data() + pos), n);
  }
  pos += name_len;
  if (h.is_index_file()) return h;

  // Every field has a name; an empty one means the names were looked for in
  // the wrong place (a damaged level byte moves them).
  for (auto& f : h.fields)
    if (!read_cstring(raw, limit, pos, f.name) || f.name.empty()) damaged(label, "field names");
  // The field numbers, sort order and index name are read where present.
  if (h.version >= 5 && pos + 2 * static_cast<size_t>(num_fields) <= limit) {
    h.field_numbers.reserve(static_cast<size_t>(num_fields));
    for (int i = 0; i < num_fields; ++i) h.field_numbers.push_back(get_i16(p + pos + 2 * i));
    pos += 2 * num_fields;
    if (read_cstring(raw, limit, pos, h.sort_order_id) && h.file_type != kKeyedData &&
        h.file_type != kUnkeyedData)
      read_cstring(raw, limit, pos, h.index_name);
  }
  return h;
}

Bytes build_header(const FileHeader& in) {
  FileHeader h = in;
  if (h.version == 0) h.version = kVersion7;
  if (h.code_page == 0) h.code_page = kCodePage1252;
  const size_t n = h.fields.size();
  const size_t name_len = table_name_length(h.version);
  size_t need = field_info_offset(h) + 2 * n + 4 + name_len;
  if (h.is_data_file()) {
    need += 4 * n;
    for (auto& f : h.fields) need += f.name.size() + 1;
    need += 2 * n + h.sort_order_id.size() + 1 + h.index_name.size() + 1;
  }
  size_t size = 0x800;
  while (size < need) size += 0x800;
  h.header_size = static_cast<uint16_t>(size);

  Bytes raw(size, 0);
  uint8_t* p = raw.data();
  put_u16(p + 0x00, h.record_size);
  put_u16(p + 0x02, h.header_size);
  p[0x04] = h.file_type;
  p[0x05] = h.block_code;
  p[0x15] = h.index_field_number;
  put_u16(p + 0x21, static_cast<uint16_t>(n));
  put_u16(p + 0x23, static_cast<uint16_t>(h.key_fields));
  p[0x29] = h.sort_order;
  p[0x39] = h.version;
  if (h.file_type != kKeyedData && h.file_type != kUnkeyedData && h.file_type != kPrimaryIndex)
    p[kCaseFlagOffset] = h.case_insensitive ? 1 : 0;
  if (h.has_extended_part()) {
    put_u32(p + 0x25, 0xFF00FF00u);
    const uint16_t vid = static_cast<uint16_t>(0x0100 | h.version);
    put_u16(p + 0x58, vid);
    put_u16(p + 0x5A, vid);
    put_u16(p + 0x64, static_cast<uint16_t>(n + 1));
    put_u16(p + 0x6A, h.code_page);
    if (h.file_type != kKeyedData && h.file_type != kUnkeyedData) p[0x55] = 0x01;  // ascending
  }
  size_t pos = field_info_offset(h);
  for (auto& f : h.fields) {
    p[pos++] = f.code;
    p[pos++] = f.size;
  }
  pos += 4;
  if (h.is_data_file()) pos += 4 * n;
  std::memcpy(p + pos, h.table_name.data(), std::min(h.table_name.size(), name_len - 1));
  pos += name_len;
  if (h.is_data_file()) {
    for (auto& f : h.fields) {
      std::memcpy(p + pos, f.name.data(), f.name.size());
      pos += f.name.size() + 1;
    }
    for (size_t i = 0; i < n; ++i) {
      int16_t num = i < h.field_numbers.size() ? h.field_numbers[i] : static_cast<int16_t>(i + 1);
      put_u16(p + pos, static_cast<uint16_t>(num));
      pos += 2;
    }
    std::memcpy(p + pos, h.sort_order_id.data(), h.sort_order_id.size());
    pos += h.sort_order_id.size() + 1;
    std::memcpy(p + pos, h.index_name.data(), h.index_name.size());
  }
  patch_counters(h, raw);
  return raw;
}

void patch_counters(const FileHeader& h, Bytes& raw) {
  uint8_t* p = raw.data();
  put_u32(p + 0x06, h.num_records);
  put_u16(p + 0x0A, h.used_blocks);
  put_u16(p + 0x0C, h.file_blocks);
  put_u16(p + 0x0E, h.first_block);
  put_u16(p + 0x10, h.last_block);
  put_u16(p + 0x3A, h.file_blocks);
  put_u32(p + 0x49, h.auto_inc);
  put_u16(p + 0x4D, h.first_free_block);
  if (h.is_index_file()) {
    put_u16(p + 0x1E, h.root_block);
    p[0x20] = h.levels;
  }
}

}  // namespace paradox
