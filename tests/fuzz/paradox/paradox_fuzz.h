#pragma once
// The one entry that both the libFuzzer target and the corpus replay feed.
//
// The input's files are written as table T into a scratch directory and read
// back through the Paradox layer or the engine, by the mode in byte 0:
//   0  the header parser on the first file
//   1  the record file reader on T.DB with T.PX: forward and backward walks,
//      key searches for the records found
//   2  the same on a secondary index pair (T.XG0 with T.YG0, else T.X02/T.Y02)
//   3  the engine: open the table, walk every index, count, search, ranges;
//      bits 0x10, 0x20, 0x40 add, rewrite and remove a record, save, and
//      read the table again; bit 0x80 first runs lossdb check on the files
// A damaged file must end in base::DbError. Anything else (another exception,
// a walk that never ends, a crash or undefined behaviour under the
// sanitizers) is a fault; the entry aborts so the fuzzer keeps the input.
#include <cstddef>
#include <cstdint>

namespace fuzz {

int run_paradox_input(const uint8_t* data, size_t size);

}  // namespace fuzz
