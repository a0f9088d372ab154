#pragma once
// What can still be read of a table's data file (.DB), block by block,
// trusting neither its chain, its block counts nor its indexes: the records
// lossdb repair puts into a fresh table.
//
// The blocks on the chain from the header's first block come first (so an
// unkeyed table keeps its order), then every other whole block of the file.
// A block whose record count is impossible gives the records found in its
// slots; when the file holds fewer records than its header counts, the
// records in slots past a block's count are taken too (the engine zeroes the
// slots it empties). A record whose field bytes no writer makes is dropped:
// text after its end or with control characters, money beyond what a money
// field holds, a number that is none, a logical that is neither false nor
// true. A record whose only fault is an autoincrement number below 1 is kept
// with that field empty, so it gets a new number, after all the others.
// Freed blocks hold no records.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/paradox/bytes.h"
#include "platform/paradox/file_header.h"

namespace lossdb {

struct SalvagedRecord {
  paradox::Bytes bytes;
  uint32_t block = 0;
};

// A block that failed a check: what was wrong and what came of its records.
struct BlockReport {
  uint32_t block = 0;
  std::string fault;
  int kept = 0;
  int dropped = 0;
  int renumbered = 0;  // kept with a new autoincrement number
};

struct Salvage {
  paradox::FileHeader header;  // the table's structure
  bool header_damaged = false;  // the structure came from the host's definition
  std::vector<SalvagedRecord> records;     // the renumbered ones last
  std::vector<SalvagedRecord> renumbered;  // those of records with a new number
  std::vector<BlockReport> failed_blocks;
  uint32_t blocks_read = 0;
  uint64_t dropped = 0;
};

// Reads every record of the data file at path. When its header cannot be
// read, known (the host's definition of the table, or null) gives the
// structure, as lossdb create writes it (2 KiB header, 4 KiB blocks);
// without one base::DbError says the table cannot be read. A header that
// parses but lays the file out otherwise than known is taken only when it
// reads more records (its sizes may be damaged).
Salvage salvage_records(const std::string& path, const std::string& label, const paradox::FileHeader* known);

}  // namespace lossdb
