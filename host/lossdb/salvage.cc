#include "host/lossdb/salvage.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/base/errors.h"
#include "platform/paradox/field_codec.h"

namespace lossdb {
namespace {

using paradox::Bytes;

constexpr size_t kBlockHeader = 6;
// Money passes through a signed 64-bit count of ten-thousandths.
constexpr double kLargestMoney = 922337203685477.0;

Bytes read_whole_file(const std::string& path, const std::string& label) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw base::DbError(label + ": cannot be read");
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The header as its file holds it, or the known structure when it cannot
// be parsed.
paradox::FileHeader structure_of(const Bytes& file, const std::string& label, const paradox::FileHeader* known,
                                 bool* damaged) {
  *damaged = false;
  try {
    size_t size = file.size() >= 4 ? paradox::get_u16(file.data() + 2) : 0;
    Bytes raw(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(std::max<size_t>(size, 0x58), file.size())));
    paradox::FileHeader h = paradox::parse_header(raw, label);
    if (!h.is_data_file() || h.file_type == paradox::kSecondaryData || h.file_type >= paradox::kSecondaryDataInc)
      throw base::DbError(label + ": not a Paradox table");
    if (h.fields.empty() || h.block_size() < kBlockHeader + h.record_size)
      throw base::DbError(label + ": damaged header (fields)");
    return h;
  } catch (const base::DbError& e) {
    if (!known) throw base::DbError(std::string(e.what()) + "; its structure is unknown, so no record can be read");
    *damaged = true;
    return *known;
  }
}

bool blank(const uint8_t* p, size_t n) { return std::all_of(p, p + n, [](uint8_t b) { return b == 0; }); }

// Whether a record's fields hold bytes that a writer of the format makes
// (and this library can read back); numbers: whether autoincrement fields
// are checked too (an empty one then gets a new number).
bool readable(const paradox::FileHeader& h, const uint8_t* record, bool numbers = true) {
  for (const paradox::FieldDesc& f : h.fields) {
    const uint8_t* p = record + f.offset;
    switch (f.code) {
      case paradox::kAlpha: {
        const uint8_t* end = std::find(p, p + f.width, uint8_t{0});
        if (!blank(end, static_cast<size_t>(p + f.width - end))) return false;
        // Text holds no control characters but tab and line ends.
        if (std::any_of(p, end, [](uint8_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }))
          return false;
        break;
      }
      case paradox::kMoney: {
        const double v = paradox::decode_double(p);
        if (!blank(p, 8) && !(std::fabs(v) <= kLargestMoney)) return false;
        break;
      }
      case paradox::kNumber:
        if (!blank(p, 8) && std::isnan(paradox::decode_double(p))) return false;
        break;
      case paradox::kLogical:
        if (p[0] != 0 && p[0] != 0x80 && p[0] != 0x81) return false;
        break;
      case paradox::kAutoInc:
        if (numbers && paradox::decode_long(p) < 1) return false;
        break;
      default:
        break;  // any bytes are a value (or a field this tool does not know)
    }
  }
  return true;
}

bool readable_but_numbers(const paradox::FileHeader& h, const uint8_t* record) { return readable(h, record, false); }

// A record readable but for a damaged autoincrement number: a copy with
// that field empty, to get a new number when it is stored (the host's
// tables number their lines this way and search them by other fields).
bool with_new_numbers(const paradox::FileHeader& h, const uint8_t* record, Bytes& copy) {
  copy.assign(record, record + h.record_size);
  for (const paradox::FieldDesc& f : h.fields)
    if (f.code == paradox::kAutoInc && paradox::decode_long(copy.data() + f.offset) < 1)
      std::fill(copy.begin() + f.offset, copy.begin() + f.offset + f.width, 0);
  return readable_but_numbers(h, copy.data());
}

// The data blocks in the order records are taken: the chain from the first
// block as far as it goes, then the blocks it did not reach.
std::vector<uint32_t> block_order(const paradox::FileHeader& h, const Bytes& file, uint32_t blocks) {
  std::vector<uint32_t> order;
  std::set<uint32_t> seen;
  for (uint32_t n = h.first_block; n >= 1 && n <= blocks && seen.insert(n).second;) {
    order.push_back(n);
    n = paradox::get_u16(file.data() + h.header_size + (n - 1) * h.block_size());
  }
  for (uint32_t n = 1; n <= blocks; ++n)
    if (!seen.count(n)) order.push_back(n);
  return order;
}

void read_block(const paradox::FileHeader& h, const Bytes& file, uint32_t n, uint32_t blocks, Salvage& s,
                std::vector<SalvagedRecord>& extras, std::vector<BlockReport>& extra_blocks) {
  const size_t rs = h.record_size;
  const uint8_t* b = file.data() + h.header_size + (n - 1) * h.block_size();
  const int capacity = static_cast<int>((h.block_size() - kBlockHeader) / rs);
  const int last = paradox::get_i16(b + 4);
  const bool count_ok = last >= -static_cast<int>(rs) && (last + static_cast<int>(rs)) % static_cast<int>(rs) == 0 &&
                        last / static_cast<int>(rs) + 1 <= capacity;
  const int count = count_ok ? (last < 0 ? 0 : last / static_cast<int>(rs) + 1) : capacity;
  BlockReport report;
  report.block = n;
  if (!count_ok) report.fault = "impossible record count";
  if (paradox::get_u16(b) > blocks || paradox::get_u16(b + 2) > blocks)
    report.fault += std::string(report.fault.empty() ? "" : ", ") + "links outside the file";
  const paradox::FieldDesc* first_key = h.key_fields > 0 ? &h.fields[0] : nullptr;
  const uint8_t* previous = nullptr;
  bool disorder = false;
  for (int i = 0; i < count; ++i) {
    const uint8_t* r = b + kBlockHeader + i * rs;
    // Slots past the count are empty; read without a count, only those
    // that hold something are records.
    if (!count_ok && blank(r, rs)) continue;
    if (!readable(h, r)) {
      Bytes renumbered;
      if (count_ok && with_new_numbers(h, r, renumbered)) {
        s.renumbered.push_back(SalvagedRecord{std::move(renumbered), n});
        ++report.renumbered;
      } else {
        ++report.dropped;
      }
      continue;
    }
    if (first_key && previous &&
        std::lexicographical_compare(r, r + first_key->width, previous, previous + first_key->width))
      disorder = true;
    previous = r;
    s.records.push_back(SalvagedRecord{Bytes(r, r + rs), n});
    ++report.kept;
  }
  // Records past a valid count: the engine zeroes slots it empties, so
  // bytes there are records whose count was damaged. They are taken only
  // when the file holds fewer records than its header counts.
  if (count_ok) {
    int found = 0;
    for (int i = count; i < capacity; ++i) {
      const uint8_t* r = b + kBlockHeader + i * rs;
      if (blank(r, rs) || !readable(h, r)) continue;
      extras.push_back(SalvagedRecord{Bytes(r, r + rs), n});
      ++found;
    }
    if (found) extra_blocks.push_back(BlockReport{n, "records past its record count", found, 0});
  }
  if (report.renumbered > 0)
    report.fault += std::string(report.fault.empty() ? "" : ", ") + "autoincrement numbers damaged";
  if (disorder) report.fault += std::string(report.fault.empty() ? "" : ", ") + "records out of key order";
  if (report.dropped > 0 && report.fault.empty()) report.fault = "unreadable records";
  s.dropped += static_cast<uint64_t>(report.dropped);
  if (!report.fault.empty()) s.failed_blocks.push_back(report);
}

}  // namespace

namespace {

// Reads the blocks of file as laid out by header h.
Salvage read_blocks(const Bytes& file, const paradox::FileHeader& h, bool header_damaged) {
  Salvage s;
  s.header = h;
  s.header_damaged = header_damaged;
  if (file.size() < h.header_size) return s;
  // Only whole blocks: a block cut off at the end of the file is reported.
  const uint32_t blocks =
      static_cast<uint32_t>(std::min<size_t>((file.size() - h.header_size) / h.block_size(), 0xFFFF));
  s.blocks_read = blocks;
  std::vector<SalvagedRecord> extras;
  std::vector<BlockReport> extra_blocks;
  for (uint32_t n : block_order(h, file, blocks)) read_block(h, file, n, blocks, s, extras, extra_blocks);
  if (!header_damaged && s.records.size() + s.renumbered.size() < h.num_records && !extras.empty()) {
    s.records.insert(s.records.end(), extras.begin(), extras.end());
    s.failed_blocks.insert(s.failed_blocks.end(), extra_blocks.begin(), extra_blocks.end());
  }
  // Last, so that their new numbers come after every number still there.
  s.records.insert(s.records.end(), s.renumbered.begin(), s.renumbered.end());
  if ((file.size() - h.header_size) % h.block_size() != 0)
    s.failed_blocks.push_back(BlockReport{blocks + 1, "cut off at the end of the file; not read", 0, 0});
  return s;
}

bool same_layout(const paradox::FileHeader& a, const paradox::FileHeader& b) {
  if (a.header_size != b.header_size || a.block_code != b.block_code || a.record_size != b.record_size ||
      a.fields.size() != b.fields.size() || a.key_fields != b.key_fields)
    return false;
  for (size_t i = 0; i < a.fields.size(); ++i)
    if (a.fields[i].code != b.fields[i].code || a.fields[i].size != b.fields[i].size) return false;
  return true;
}

}  // namespace

Salvage salvage_records(const std::string& path, const std::string& label, const paradox::FileHeader* known) {
  const Bytes file = read_whole_file(path, label);
  bool damaged = false;
  const paradox::FileHeader h = structure_of(file, label, known, &damaged);
  Salvage s = read_blocks(file, h, damaged);
  // A header that still parses may be damaged in its sizes or field
  // descriptors (a block size code that is another valid one, a money
  // field of another size): then the known structure reads as many or more.
  if (!damaged && known && !same_layout(h, *known)) {
    Salvage as_known = read_blocks(file, *known, true);
    if (as_known.records.size() >= s.records.size()) return as_known;
  }
  return s;
}

}  // namespace lossdb
