#pragma once
// pxlib, the independent Paradox library, seen through a small C++ wrapper:
// read a whole table, or write one, so that the peer tests can hold our files
// against another implementation's reading and writing.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pxpeer {

struct PxField {
  std::string name;
  int type = 0;      // pxlib / Paradox field type code
  int size = 0;      // as in the field descriptor
  int decimals = 0;  // BCD only: digits after the point
};

// One field value as pxlib decodes it: lval for short, long, date, time,
// logical and autoincrement; dval for money, number and timestamp; str for
// alpha text, and the bytes as stored for bytes, BCD and blob fields.
struct PxCell {
  bool null = true;
  long lval = 0;
  double dval = 0;
  std::string str;
};

struct PxTable {
  std::vector<PxField> fields;
  std::vector<std::vector<PxCell>> rows;  // in the order pxlib reads them
  int block_kib = 0;
  int file_type = 0;
  int file_version = 0;
  int key_fields = 0;
  int code_page = 0;
};

class PxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the table (a .DB file, or an index file pxlib can open) with pxlib.
PxTable read_with_pxlib(const std::string& path);

// Writes a table with pxlib: records go in the given order; key_fields > 0
// makes a keyed table (rows must then be in key order) and writes its .PX
// beside it at index_path. file_version 70 makes a level 7 table; pxlib
// writes anything lower as a level 5 table (version byte 0x0B).
void write_with_pxlib(const std::string& path, const std::vector<PxField>& fields,
                      const std::vector<std::vector<PxCell>>& rows, int block_kib, int key_fields = 0,
                      const std::string& index_path = "", int file_version = 70);

}  // namespace pxpeer
