#include "platform/paradox/record_file.h"

#include <algorithm>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/paradox/field_codec.h"

namespace paradox {
namespace {

constexpr int kBlockHeader = 6;

uint32_t block_next(const Block& b) { return get_u16(b.data()); }
uint32_t block_prev(const Block& b) { return get_u16(b.data() + 2); }
void set_next(Block& b, uint32_t n) { put_u16(b.data(), static_cast<uint16_t>(n)); }
void set_prev(Block& b, uint32_t n) { put_u16(b.data() + 2, static_cast<uint16_t>(n)); }
void set_count(Block& b, int count, int record_size) {
  put_u16(b.data() + 4, static_cast<uint16_t>(static_cast<int16_t>((count - 1) * record_size)));
}
// Records in a block, or -1 when its header is impossible.
int block_records(const Block& b, int record_size, int capacity) {
  int last = get_i16(b.data() + 4);
  if (last < -record_size || (last + record_size) % record_size != 0) return -1;
  int count = last / record_size + 1;
  if (last < 0) count = 0;
  return count <= capacity ? count : -1;
}
uint8_t* record_at(Block& b, int i, int record_size) { return b.data() + kBlockHeader + i * record_size; }

void put_index_number(uint8_t* p, uint32_t v) {
  uint16_t raw = static_cast<uint16_t>(v) ^ 0x8000u;
  p[0] = static_cast<uint8_t>(raw >> 8);
  p[1] = static_cast<uint8_t>(raw);
}
uint32_t get_index_number(const uint8_t* p) { return static_cast<uint16_t>(((p[0] << 8) | p[1]) ^ 0x8000u); }

}  // namespace

RecordFile::RecordFile(std::string label, std::unique_ptr<Pager> data, std::unique_ptr<Pager> index,
                       int fold_fields, std::optional<FileHeader> header)
    : label_(std::move(label)), data_(std::move(data)), index_(std::move(index)) {
  header_ = header ? std::move(*header) : parse_header(data_->header(), label_);
  if (!header_.is_data_file()) throw base::DbError(label_ + ": not a Paradox table (an index file)", kErrDamaged);
  data_->set_block_size(header_.block_size());
  key_ = KeyLayout(header_.fields, header_.key_fields, fold_fields);
  if (index_) {
    if (header_.key_fields == 0) throw base::DbError(label_ + ": index file for a table without key");
    index_header_ = parse_header(index_->header(), index_->label());
    if (!index_header_.is_index_file()) throw base::DbError(index_->label() + ": not a Paradox index file", kErrDamaged);
    index_->set_block_size(index_header_.block_size());
    if (index_header_.fields.size() != static_cast<size_t>(header_.key_fields) ||
        index_header_.record_size != index_record_size())
      throw base::DbError(index_->label() + ": index does not match its table (index out of date)", kErrIndexOutOfDate);
    for (size_t i = 0; i < index_header_.fields.size(); ++i)
      if (index_header_.fields[i].code != header_.fields[i].code ||
          index_header_.fields[i].size != header_.fields[i].size)
        throw base::DbError(index_->label() + ": index does not match its table (index out of date)", kErrIndexOutOfDate);
    if (index_->block_size() < kBlockHeader + 3u * index_record_size())
      throw base::DbError(index_->label() + ": damaged header (index block too small)", kErrDamaged);
  }
  check_structure();
}

void RecordFile::check_structure() {
  if (header_.file_blocks > data_->blocks_on_disk())
    damaged("file truncated: " + std::to_string(header_.file_blocks) + " blocks expected, " +
            std::to_string(data_->blocks_on_disk()) + " present");
  if (header_.first_block > header_.file_blocks || header_.last_block > header_.file_blocks ||
      header_.first_free_block > header_.file_blocks)
    damaged("block numbers in the header");
  if (header_.num_records > 0 && (header_.first_block == 0 || header_.last_block == 0))
    damaged("records without data blocks");
  // Only whole blocks named by the header count; later ones are ignored.
  if (index_) {
    if (index_header_.file_blocks > index_->blocks_on_disk())
      throw base::DbError(index_->label() + ": damaged file (index truncated)", kErrDamaged);
    if (index_header_.root_block > index_header_.file_blocks)
      throw base::DbError(index_->label() + ": damaged header (index root)", kErrDamaged);
    if (header_.num_records > 0 && (index_header_.root_block == 0 || index_header_.levels == 0))
      throw base::DbError(index_->label() + ": index out of date (no index for the records)", kErrIndexOutOfDate);
  }
}

void RecordFile::damaged(const std::string& what) const {
  damage_found_ = true;
  throw base::DbError(label_ + ": damaged table (" + what + ")", kErrDamaged);
}

void RecordFile::index_damaged(const std::string& what) const {
  damage_found_ = true;
  throw base::DbError(index_->label() + ": " + what, kErrDamaged);
}

// A file found damaged while it was read takes no change: a change would
// be computed from what could be read of it and written over the rest.
void RecordFile::refuse_if_damaged() const {
  if (damage_found_)
    throw base::DbError(label_ + ": damaged table, not changed (it was found damaged when it was read)", kErrDamaged);
}

std::unique_ptr<RecordFile> RecordFile::open(const std::string& data_path, const std::string& index_path,
                                             const std::string& label, int fold_fields) {
  return open(Pager::open(data_path, label), index_path, label, fold_fields);
}

std::unique_ptr<RecordFile> RecordFile::open(std::unique_ptr<Pager> data, const std::string& index_path,
                                             const std::string& label, int fold_fields) {
  std::unique_ptr<Pager> index;
  if (!index_path.empty()) index = Pager::open(index_path, label + " index");
  return std::unique_ptr<RecordFile>(new RecordFile(label, std::move(data), std::move(index), fold_fields));
}

std::unique_ptr<RecordFile> RecordFile::open(std::unique_ptr<Pager> data, FileHeader header,
                                             const std::string& index_path, const std::string& label,
                                             int fold_fields) {
  std::unique_ptr<Pager> index;
  if (!index_path.empty()) index = Pager::open(index_path, label + " index");
  return std::unique_ptr<RecordFile>(
      new RecordFile(label, std::move(data), std::move(index), fold_fields, std::move(header)));
}

std::unique_ptr<RecordFile> RecordFile::create(const std::string& data_path, const std::string& index_path,
                                               const FileHeader& header, const std::string& label,
                                               int fold_fields) {
  FileHeader h = header;
  int offset = 0;
  for (auto& f : h.fields) {
    f.width = field_width(f.code, f.size);
    f.offset = offset;
    offset += f.width;
  }
  h.record_size = static_cast<uint16_t>(offset);
  if (h.sort_order_id.empty()) h.sort_order_id = "ascii";
  auto data = Pager::create(data_path, label, build_header(h), h.block_size());
  std::unique_ptr<Pager> index;
  if (!index_path.empty()) {
    FileHeader ih;
    ih.file_type = (h.file_type == kKeyedData) ? kPrimaryIndex : kSecondaryIndexYG;
    ih.block_code = h.block_code;
    ih.version = h.version;
    ih.key_fields = 0;
    ih.table_name = h.table_name;
    int key_width = 0;
    for (int i = 0; i < h.key_fields; ++i) {
      ih.fields.push_back(h.fields[i]);
      key_width += h.fields[i].width;
    }
    ih.record_size = static_cast<uint16_t>(key_width + 6);
    index = Pager::create(index_path, label + " index", build_header(ih), ih.block_size());
  }
  data.reset();
  index.reset();
  return open(data_path, index_path, label, fold_fields);
}

void RecordFile::set_auto_inc(uint32_t v) {
  header_.auto_inc = v;
  headers_changed_ = true;
}

int RecordFile::capacity() const {
  return static_cast<int>((data_->block_size() - kBlockHeader) / header_.record_size);
}
int RecordFile::index_capacity() const {
  return static_cast<int>((index_->block_size() - kBlockHeader) / index_record_size());
}

BlockPtr RecordFile::data_block(uint32_t n, int* count) {
  checked_block(n, count);
  return last_block_.block;
}

const Block& RecordFile::checked_block(uint32_t n, int* count) {
  // The block asked for last, already checked, while neither this file's
  // records nor the pager's blocks changed: a walk asks for the same block
  // at each step and each read.
  if (n == last_block_.n && n != 0 && last_block_.generation == generation_ &&
      last_block_.changes == data_->changes()) {
    if (count) *count = last_block_.count;
    return *last_block_.block;
  }
  if (n == 0 || n > header_.file_blocks) damaged("block " + std::to_string(n) + " outside the file");
  BlockPtr b = data_->read(n);
  int c = block_records(*b, header_.record_size, capacity());
  if (c < 0) damaged("block " + std::to_string(n) + " has an impossible record count");
  if (block_next(*b) > header_.file_blocks || block_prev(*b) > header_.file_blocks)
    damaged("block " + std::to_string(n) + " links outside the file");
  if (count) *count = c;
  last_block_ = LastBlock{n, generation_, data_->changes(), std::move(b), c};
  return *last_block_.block;
}

BlockPtr RecordFile::index_block(uint32_t n, int* count) {
  if (n == 0 || n > index_header_.file_blocks)
    index_damaged("damaged index (block " + std::to_string(n) + " outside the file)");
  BlockPtr b = index_->read(n);
  int c = block_records(*b, index_record_size(), index_capacity());
  if (c < 0) index_damaged("damaged index (block " + std::to_string(n) + ")");
  *count = c;
  return b;
}

Bytes RecordFile::index_entries(uint32_t n) {
  int count = 0;
  BlockPtr b = index_block(n, &count);
  const uint8_t* first = record_at(*b, 0, index_record_size());
  return Bytes(first, first + static_cast<size_t>(count) * index_record_size());
}

Bytes RecordFile::encode_entry(const Entry& e) const {
  const int kw = key_.width();
  Bytes r(index_record_size(), 0);
  std::memcpy(r.data(), e.key.data(), kw);
  put_index_number(r.data() + kw, e.child);
  put_index_number(r.data() + kw + 2, std::min<uint32_t>(e.count, 0x7FFF));
  return r;
}

void RecordFile::write_index_entries(uint32_t n, const Bytes& entries) {
  BlockPtr b = index_->read(n);
  std::fill(b->begin() + kBlockHeader, b->end(), 0);
  std::memcpy(b->data() + kBlockHeader, entries.data(), entries.size());
  set_count(*b, static_cast<int>(entries.size() / index_record_size()), index_record_size());
  index_->mark_dirty(n, b);
}

RecordFile::Entry RecordFile::summary_of_data(uint32_t n) {
  int count = 0;
  BlockPtr b = data_block(n, &count);
  Entry e;
  const uint8_t* r = record_at(*b, 0, header_.record_size);
  e.key.assign(r, r + key_.width());
  e.child = n;
  e.count = static_cast<uint32_t>(count);
  return e;
}

RecordFile::Entry RecordFile::summary_of_index(uint32_t n, const Bytes& entries) const {
  const int irs = index_record_size();
  const int kw = key_.width();
  Entry e;
  e.key.assign(entries.begin(), entries.begin() + kw);
  e.child = n;
  for (size_t at = 0; at < entries.size(); at += irs) e.count += get_index_number(entries.data() + at + kw + 2);
  return e;
}

bool RecordFile::tree_empty() {
  if (index_header_.root_block == 0 || index_header_.levels == 0) return true;
  int count = 0;
  index_block(index_header_.root_block, &count);
  return count == 0;
}

// The header's root and level count must fit the index's blocks before a
// descent starts from them.
void RecordFile::check_index_header() {
  if (index_header_.levels > 16 || index_header_.levels > index_header_.file_blocks ||
      index_header_.root_block > index_header_.file_blocks)
    index_damaged("index out of date (root block " + std::to_string(index_header_.root_block) + " and " +
                  std::to_string(index_header_.levels) + " levels do not fit its " +
                  std::to_string(index_header_.file_blocks) + " blocks)");
}

// The records an index block's entries promise, each entry's count as
// stored (at most 0x7FFF); capped tells whether one of them was cut there.
// The same for an index block on a search's path: the sum stays known while
// neither the records nor the index blocks changed, so the searches of a
// walk, a statement and the next statement add up each block once.
uint64_t RecordFile::promised_below(uint32_t block, const Block& b, int entries, bool* capped) {
  const uint64_t changes = index_->changes();
  for (const IndexSum& known : index_sums_)
    if (known.block == block && known.generation == generation_ && known.changes == changes && known.entries == entries) {
      *capped = known.capped;
      return known.below;
    }
  const uint64_t below = promised_records(b, entries, capped);
  index_sums_[next_index_sum_] = IndexSum{block, generation_, changes, entries, below, *capped};
  next_index_sum_ = (next_index_sum_ + 1) % index_sums_.size();
  return below;
}

uint64_t RecordFile::promised_records(const Block& b, int entries, bool* capped) const {
  const int irs = index_record_size();
  const int kw = key_.width();
  uint64_t sum = 0;
  *capped = false;
  for (int i = 0; i < entries; ++i) {
    const uint32_t n = get_index_number(record_at(const_cast<Block&>(b), i, irs) + kw + 2);
    sum += n;
    *capped = *capped || n >= 0x7FFF;
  }
  return sum;
}

// Each step down checks what this block's parent said of it: the number of
// records below it (every entry counts the records of its subtree), its
// keys at or above the parent entry's key and below the next entry's, and
// its entries in order around the one chosen. A header whose root or level
// count was damaged, or an index that does not belong to its data, lands on
// a block that disagrees, and is reported before any record is read through
// it. Only the blocks on the path are read, as for any lookup.
uint32_t RecordFile::descend(const uint8_t* key, size_t n, bool strict, std::vector<Step>& path) {
  path.clear();
  check_index_header();
  if (tree_empty()) return 0;
  uint32_t block = index_header_.root_block;
  // The keys the parent entry allows: [lower, upper), in kept buffers.
  Bytes& lower = bounds_[0];
  Bytes& upper = bounds_[1];
  lower.clear();
  upper.clear();
  const int irs = index_record_size();
  const int kw = key_.width();
  uint64_t promised = header_.num_records;  // the records below this block
  bool exact = true;                        // false: an entry's count was cut at 0x7FFF
  for (int level = index_header_.levels; level >= 1; --level) {
    int entries = 0;
    BlockPtr ib = index_block(block, &entries);
    if (entries == 0) index_damaged("damaged index (empty index block)");
    bool capped = false;
    const uint64_t below = promised_below(block, *ib, entries, &capped);
    const bool root = path.empty();
    if (root ? (capped ? below > promised : below != promised) : (exact ? below != promised : below < promised))
      index_damaged("index out of date (index block " + std::to_string(block) + " counts " + std::to_string(below) +
                    " records, " + (root ? "the table holds " : "its parent entry ") + std::to_string(promised) + ")");
    // The last entry whose key is below (strict) or at most the key sought.
    int lo = 0, hi = entries;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      int c = key_.compare(record_at(*ib, mid, irs), key, n);
      if (strict ? c < 0 : c <= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    const int chosen = lo > 0 ? lo - 1 : 0;
    // An entry's key is at most the first key below it (equal when this
    // library wrote it); anything else means the index does not fit.
    if (!lower.empty() && key_.compare(record_at(*ib, 0, irs), lower.data()) < 0)
      index_damaged("index out of date (index block keys disagree)");
    if (!upper.empty() && key_.compare(record_at(*ib, entries - 1, irs), upper.data()) >= 0)
      index_damaged("index out of date (index block " + std::to_string(block) + " reaches past its parent's range)");
    if ((chosen > 0 && key_.compare(record_at(*ib, chosen - 1, irs), record_at(*ib, chosen, irs)) >= 0) ||
        (chosen + 1 < entries && key_.compare(record_at(*ib, chosen, irs), record_at(*ib, chosen + 1, irs)) >= 0))
      index_damaged("index out of date (index block " + std::to_string(block) + " out of key order)");
    path.push_back(Step{block, chosen});
    const uint8_t* entry = record_at(*ib, chosen, irs);
    lower.assign(entry, entry + kw);
    if (chosen + 1 < entries) upper.assign(record_at(*ib, chosen + 1, irs), record_at(*ib, chosen + 1, irs) + kw);
    promised = get_index_number(entry + kw + 2);
    exact = promised < 0x7FFF;
    block = get_index_number(entry + kw);
    if (level > 1 && (block == 0 || block > index_header_.file_blocks))
      index_damaged("damaged index (child block outside the file)");
  }
  int count = 0;
  BlockPtr b = data_block(block, &count);
  const int rs = header_.record_size;
  if (count == 0 || key_.compare(record_at(*b, 0, rs), lower.data()) < 0 ||
      (!upper.empty() && key_.compare(record_at(*b, count - 1, rs), upper.data()) >= 0) ||
      static_cast<uint64_t>(count) != promised)
    index_damaged("index out of date (data block " + std::to_string(block) +
                  " does not hold what its index entry says)");
  return block;
}

std::vector<RecordFile::Step> RecordFile::path_to(uint32_t data_block_number) {
  Entry e = summary_of_data(data_block_number);
  std::vector<Step> path;
  uint32_t found = descend(e.key.data(), key_.parts(), false, path);
  if (found != data_block_number) index_damaged("index out of date");
  return path;
}

void RecordFile::update_index(std::vector<Step>& path, int depth, const std::vector<Entry>& replacement) {
  const uint32_t block = path[depth].block;
  const int irs = index_record_size();
  Bytes entries = index_entries(block);
  const int at = path[depth].entry;
  entries.erase(entries.begin() + static_cast<size_t>(at) * irs, entries.begin() + static_cast<size_t>(at + 1) * irs);
  Bytes added_entries;
  for (const auto& e : replacement) {
    Bytes r = encode_entry(e);
    added_entries.insert(added_entries.end(), r.begin(), r.end());
  }
  entries.insert(entries.begin() + static_cast<size_t>(at) * irs, added_entries.begin(), added_entries.end());
  const int size = static_cast<int>(entries.size() / irs);
  // The index file's record count is the number of entries in all its blocks.
  index_header_.num_records += static_cast<uint32_t>(replacement.size()) - 1;
  const int cap = index_capacity();
  std::vector<Entry> up;
  if (entries.empty() && depth > 0) {
    // The block lost its last entry: it leaves its level's chain.
    BlockPtr b = index_->read(block);
    uint32_t prev = block_prev(*b), next = block_next(*b);
    if (prev) {
      BlockPtr p = index_->read(prev);
      set_next(*p, next);
      index_->mark_dirty(prev, p);
    }
    if (next) {
      BlockPtr q = index_->read(next);
      set_prev(*q, prev);
      index_->mark_dirty(next, q);
    }
    release(*index_, index_header_, block, index_record_size());
  } else if (size <= cap) {
    write_index_entries(block, entries);
    if (depth > 0) up.push_back(summary_of_index(block, entries));
  } else {
    // Entries added at the end of a block (ascending keys) leave it full.
    const bool appending = at + static_cast<int>(replacement.size()) == size;
    const size_t split = static_cast<size_t>(appending ? size - 1 : size / 2) * irs;
    Bytes left(entries.begin(), entries.begin() + split);
    Bytes right(entries.begin() + split, entries.end());
    if (depth == 0) {
      // The root keeps its block (readers expect it first): its entries move
      // to two new blocks one level down.
      if (index_header_.levels >= 16) throw base::DbError(index_->label() + ": index too deep");
      uint32_t l = allocate(*index_, index_header_, index_record_size());
      link_index_after(block, l);
      uint32_t r = allocate(*index_, index_header_, index_record_size());
      link_index_after(l, r);
      write_index_entries(l, left);
      write_index_entries(r, right);
      Bytes root = encode_entry(summary_of_index(l, left));
      Bytes second = encode_entry(summary_of_index(r, right));
      root.insert(root.end(), second.begin(), second.end());
      write_index_entries(block, root);
      index_header_.num_records += 2;
      index_header_.levels++;
    } else {
      uint32_t added = allocate(*index_, index_header_, index_record_size());
      link_index_after(block, added);
      write_index_entries(block, left);
      write_index_entries(added, right);
      up.push_back(summary_of_index(block, left));
      up.push_back(summary_of_index(added, right));
    }
  }
  if (depth == 0) {
    if (entries.empty()) write_index_entries(block, entries);
    headers_changed_ = true;
    return;
  }
  update_index(path, depth - 1, up);
}

uint32_t RecordFile::allocate(Pager& pager, FileHeader& header, int record_size) {
  uint32_t n = header.first_free_block;
  BlockPtr b;
  if (n != 0) {
    if (n > header.file_blocks) damaged("free block list");
    b = pager.read(n);
    uint32_t following = block_next(*b);
    const int cap = static_cast<int>((pager.block_size() - kBlockHeader) / record_size);
    // A block on the free list holds no records; one that does is in use.
    if (following > header.file_blocks || following == n || block_records(*b, record_size, cap) != 0)
      damaged("free block list");
    header.first_free_block = static_cast<uint16_t>(following);
    std::fill(b->begin(), b->end(), 0);
  } else {
    b = pager.append(n);
    header.file_blocks = static_cast<uint16_t>(pager.block_count());
  }
  set_count(*b, 0, record_size);
  pager.mark_dirty(n, b);
  header.used_blocks = header.file_blocks;
  headers_changed_ = true;
  return n;
}

void RecordFile::release(Pager& pager, FileHeader& header, uint32_t n, int record_size) {
  BlockPtr b = pager.read(n);
  std::fill(b->begin(), b->end(), 0);
  set_next(*b, header.first_free_block);
  set_count(*b, 0, record_size);
  pager.mark_dirty(n, b);
  header.first_free_block = static_cast<uint16_t>(n);
  headers_changed_ = true;
}

void RecordFile::link_after(uint32_t existing, uint32_t added) {
  BlockPtr e = data_->read(existing);
  BlockPtr a = data_->read(added);
  uint32_t next = block_next(*e);
  set_next(*a, next);
  set_prev(*a, existing);
  set_next(*e, added);
  data_->mark_dirty(existing, e);
  data_->mark_dirty(added, a);
  if (next) {
    BlockPtr q = data_->read(next);
    set_prev(*q, added);
    data_->mark_dirty(next, q);
  } else {
    header_.last_block = static_cast<uint16_t>(added);
  }
}

void RecordFile::link_index_after(uint32_t existing, uint32_t added) {
  BlockPtr e = index_->read(existing);
  BlockPtr a = index_->read(added);
  uint32_t next = block_next(*e);
  set_next(*a, next);
  set_prev(*a, existing);
  set_next(*e, added);
  index_->mark_dirty(existing, e);
  index_->mark_dirty(added, a);
  if (next) {
    BlockPtr q = index_->read(next);
    set_prev(*q, added);
    index_->mark_dirty(next, q);
  }
}

void RecordFile::unlink(uint32_t n) {
  BlockPtr b = data_->read(n);
  uint32_t prev = block_prev(*b), next = block_next(*b);
  if (prev) {
    BlockPtr p = data_->read(prev);
    set_next(*p, next);
    data_->mark_dirty(prev, p);
  } else {
    header_.first_block = static_cast<uint16_t>(next);
  }
  if (next) {
    BlockPtr q = data_->read(next);
    set_prev(*q, prev);
    data_->mark_dirty(next, q);
  } else {
    header_.last_block = static_cast<uint16_t>(prev);
  }
}

Slot RecordFile::first() {
  uint32_t n = header_.first_block;
  Slot s;
  if (n != 0) {
    int count = 0;
    BlockPtr b = data_block(n, &count);
    if (block_prev(*b) != 0) damaged("first block has a predecessor");
    s = Slot{n, 0};
    if (count == 0) {
      s.index = -1;
      if (!next(s)) s = {};
    }
  }
  walk_started(s, true);
  return s;
}

Slot RecordFile::last() {
  uint32_t n = header_.last_block;
  Slot s;
  if (n != 0) {
    int count = 0;
    BlockPtr b = data_block(n, &count);
    if (block_next(*b) != 0) damaged("last block has a successor");
    s = Slot{n, count - 1};
    if (count == 0) {
      s.index = 0;
      if (!prior(s)) s = {};
    }
  }
  walk_started(s, false);
  return s;
}

void RecordFile::walk_started(const Slot& slot, bool forward) {
  if (!slot.valid()) {
    if (header_.num_records != 0)
      damaged("no record can be read, the header holds " + std::to_string(header_.num_records));
    walk_.active = false;
    return;
  }
  walk_ = Walk{true, forward, generation_, slot, 1};
}

void RecordFile::walk_stepped(const Slot& from, const Slot& to, bool forward, bool moved) {
  if (!walk_.active || walk_.forward != forward || walk_.generation != generation_ || !(walk_.at == from)) return;
  if (moved) {
    walk_.at = to;
    if (++walk_.seen <= header_.num_records) return;
  } else if (walk_.seen == header_.num_records) {
    walk_.active = false;
    return;
  }
  walk_.active = false;
  damaged("a walk over all records read " + std::string(moved ? "more than " : "") + std::to_string(walk_.seen - moved) +
          " records, the header holds " + std::to_string(header_.num_records));
}

// Keyed files: consecutive records must rise in key order; a record that
// does not was damaged, and searches would pass it by.
void RecordFile::check_order(const uint8_t* before, const uint8_t* after) const {
  if (index_ && key_.compare(before, after) >= 0) damaged("records out of key order");
}

// The pair of records at i and i + 1 of data block n (the block data_block()
// gave last). The records of the block found in order stay known while the
// block is unchanged, so walking the same records again compares none.
void RecordFile::check_order_in_block(uint32_t n, const Block& b, int i) {
  if (!index_) return;
  LastBlock& known = last_block_;
  const bool same_block = known.n == n;
  if (same_block && i >= known.ordered_from && i + 1 <= known.ordered_to) return;
  const int rs = header_.record_size;
  Block& block = const_cast<Block&>(b);
  check_order(record_at(block, i, rs), record_at(block, i + 1, rs));
  if (!same_block) return;
  if (known.ordered_to < known.ordered_from) {
    known.ordered_from = i;
    known.ordered_to = i + 1;
  } else if (i == known.ordered_to) {
    known.ordered_to = i + 1;
  } else if (i + 1 == known.ordered_from) {
    known.ordered_from = i;
  }
}

bool RecordFile::next(Slot& slot) {
  if (!slot.valid()) return false;
  const Slot from = slot;
  const int rs = header_.record_size;
  int count = 0;
  const Block& here = checked_block(slot.block, &count);
  if (slot.index + 1 < count) {
    if (slot.index >= 0) check_order_in_block(slot.block, here, slot.index);
    ++slot.index;
    walk_stepped(from, slot, true, true);
    return true;
  }
  // Held while the chain is followed, which reads other blocks.
  const BlockPtr b = last_block_.block;
  const uint8_t* before = (slot.index >= 0 && slot.index < count) ? record_at(*b, slot.index, rs) : nullptr;
  uint32_t at = slot.block;
  uint32_t n = block_next(*b);
  for (uint32_t steps = 0; n != 0; ++steps) {
    if (steps > header_.file_blocks) damaged("block chain loops");
    BlockPtr nb = data_block(n, &count);
    if (block_prev(*nb) != at) damaged("block chain broken at block " + std::to_string(n));
    if (count > 0) {
      if (before) check_order(before, record_at(*nb, 0, rs));
      slot = Slot{n, 0};
      walk_stepped(from, slot, true, true);
      return true;
    }
    at = n;
    n = block_next(*nb);
  }
  // The chain must end where the header says it does.
  if (at != header_.last_block)
    damaged("block chain ends at block " + std::to_string(at) + ", the last block is " +
            std::to_string(header_.last_block));
  walk_stepped(from, slot, true, false);
  return false;
}

bool RecordFile::prior(Slot& slot) {
  if (!slot.valid()) return false;
  const Slot from = slot;
  const int rs = header_.record_size;
  int count = 0;
  const Block& here = checked_block(slot.block, &count);
  if (slot.index > 0) {
    if (slot.index < count) check_order_in_block(slot.block, here, slot.index - 1);
    --slot.index;
    walk_stepped(from, slot, false, true);
    return true;
  }
  // Held while the chain is followed, which reads other blocks.
  const BlockPtr b = last_block_.block;
  const uint8_t* after = (slot.index == 0 && count > 0) ? record_at(*b, 0, rs) : nullptr;
  uint32_t at = slot.block;
  uint32_t n = block_prev(*b);
  for (uint32_t steps = 0; n != 0; ++steps) {
    if (steps > header_.file_blocks) damaged("block chain loops");
    BlockPtr pb = data_block(n, &count);
    if (block_next(*pb) != at) damaged("block chain broken at block " + std::to_string(n));
    if (count > 0) {
      if (after) check_order(record_at(*pb, count - 1, rs), after);
      slot = Slot{n, count - 1};
      walk_stepped(from, slot, false, true);
      return true;
    }
    at = n;
    n = block_prev(*pb);
  }
  if (at != header_.first_block)
    damaged("block chain ends at block " + std::to_string(at) + ", the first block is " +
            std::to_string(header_.first_block));
  walk_stepped(from, slot, false, false);
  return false;
}

Bytes RecordFile::read(const Slot& slot) {
  Bytes out;
  read_into(slot, out);
  return out;
}

namespace {
// A walk reads one record after another into the same buffer: once it has
// the record's size, the bytes are only copied over.
void copy_record(const uint8_t* r, size_t n, Bytes& out) {
  if (out.size() == n)
    std::memcpy(out.data(), r, n);
  else
    out.assign(r, r + n);
}
}  // namespace

void RecordFile::read_into(const Slot& slot, Bytes& out) {
  copy_record(record_in_block(slot), header_.record_size, out);
}

const uint8_t* RecordFile::record_in_block(const Slot& slot) {
  int count = 0;
  const Block& b = checked_block(slot.block, &count);
  if (slot.index < 0 || slot.index >= count) damaged("record outside its block");
  return b.data() + kBlockHeader + static_cast<size_t>(slot.index) * header_.record_size;
}

Slot RecordFile::lower_bound(const uint8_t* key, size_t n) {
  // The same search again while neither the records nor any block of the
  // two files changed (a change, a discard or a reload moves these on)
  // lands where the last one did: every block on its path was checked then.
  const size_t width = static_cast<size_t>(key_.prefix_width(n));
  LastBound& known = last_bound_;
  if (known.asked && known.n == n && known.generation == generation_ && known.data_changes == data_->changes() &&
      known.index_changes == (index_ ? index_->changes() : 0) && known.key.size() == width &&
      std::memcmp(known.key.data(), key, width) == 0)
    return known.slot;
  known.asked = false;
  const Slot found = search_lower_bound(key, n);
  known.key.assign(key, key + width);
  known.n = n;
  known.generation = generation_;
  known.data_changes = data_->changes();
  known.index_changes = index_ ? index_->changes() : 0;
  known.slot = found;
  known.asked = true;
  return found;
}

Slot RecordFile::search_lower_bound(const uint8_t* key, size_t n) {
  // A search only needs where it landed; the path goes into a kept buffer.
  uint32_t block = descend(key, n, true, search_path_);
  if (block == 0) return {};
  int count = 0;
  BlockPtr b = data_block(block, &count);
  int lo = 0, hi = count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (key_.compare(record_at(*b, mid, header_.record_size), key, n) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  check_landing(*b, block, lo, count, key, n, false);
  Slot s{block, lo};
  if (lo < count) return s;
  s.index = count - 1;
  if (!next(s)) return {};
  // The next block's records must not lie below the key either.
  int next_count = 0;
  BlockPtr nb = data_block(s.block, &next_count);
  if (key_.compare(record_at(*nb, s.index, header_.record_size), key, n) < 0)
    index_damaged("index out of date (data block " + std::to_string(s.block) + " is not where the index leads)");
  return s;
}

// A key that lands before the first record of the block the index chose
// (or after its last one) must not belong in the block beside it: an index
// entry whose key was damaged points a search one block off, and the search
// would miss records that are there. With the keys this library writes
// this never happens but before the first block, so the neighbour is read
// only where something is off; next_too also reads the following block.
void RecordFile::check_landing(const Block& b, uint32_t block, int lo, int count, const uint8_t* key, size_t n,
                               bool next_too) {
  const int rs = header_.record_size;
  Block& landing = const_cast<Block&>(b);
  if (lo == 0 && count > 0 && block_prev(b) != 0 && key_.compare(record_at(landing, 0, rs), key, n) > 0) {
    int c = 0;
    BlockPtr pb = data_block(block_prev(b), &c);
    if (c > 0 && key_.compare(record_at(*pb, c - 1, rs), key, n) >= 0)
      index_damaged("index out of date (data block " + std::to_string(block) + " is not where the index leads)");
  }
  if (next_too && lo == count && block_next(b) != 0) {
    int c = 0;
    BlockPtr nb = data_block(block_next(b), &c);
    if (c > 0 && key_.compare(record_at(*nb, 0, rs), key, n) <= 0)
      index_damaged("index out of date (data block " + std::to_string(block) + " is not where the index leads)");
  }
}

Slot RecordFile::find(const uint8_t* key) {
  Slot s = lower_bound(key, key_.parts());
  if (!s.valid()) return {};
  Bytes r = read(s);
  return key_.compare(r.data(), key) == 0 ? s : Slot{};
}

Slot RecordFile::find_in_block(uint32_t block, const uint8_t* key, Bytes* record) {
  if (!index_ || block == 0 || block > header_.file_blocks) return {};
  int count = 0;
  Block& b = const_cast<Block&>(checked_block(block, &count));
  const int rs = header_.record_size;
  // A number key (the usual primary key) is read once, and each record's
  // key compared with it as one number.
  const int number_width = key_.number_width();
  const uint64_t wanted = number_width ? KeyLayout::big_endian(key, number_width) : 0;
  auto compare = [&](const uint8_t* r) {
    if (!number_width) return key_.compare(r, key);
    const uint64_t here = KeyLayout::big_endian(r, number_width);
    return here < wanted ? -1 : (here > wanted ? 1 : 0);
  };
  auto found = [&](int i) {
    if (record) copy_record(record_at(b, i, rs), rs, *record);
    last_found_ = Slot{block, i};
    return last_found_;
  };
  // One step of the search: the record at i is the one, or the search keeps
  // to the side of it where the key lies.
  int lo = 0, hi = count;
  auto probe = [&](int i) {
    const int c = compare(record_at(b, i, rs));
    if (c < 0)
      lo = i + 1;
    else if (c > 0)
      hi = i;
    return c == 0;
  };
  // A walk through a secondary index usually asks for the records of a
  // block one after another: the place after the last one found is tried
  // before the search. The key decides, so a guess that is off costs one
  // comparison and changes nothing.
  if (last_found_.block == block) {
    // Further on (a walk that skipped records), or before: the search
    // keeps to that side.
    const int after = last_found_.index + 1;
    if (after >= 0 && after < count && probe(after)) return found(after);
  }
  // A number key of at most four bytes (an autoincrement NR: the records of
  // a block mostly follow each other) is looked for first where it would lie
  // if the keys between the block's first and last were evenly spread.
  if (number_width > 0 && number_width <= 4 && hi - lo > 2) {
    const uint64_t low = KeyLayout::big_endian(record_at(b, lo, rs), number_width);
    const uint64_t high = KeyLayout::big_endian(record_at(b, hi - 1, rs), number_width);
    if (low < wanted && wanted < high) {
      const int guess = lo + static_cast<int>((wanted - low) * static_cast<uint64_t>(hi - 1 - lo) / (high - low));
      if (probe(guess)) return found(guess);
    }
  }
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (probe(mid)) return found(mid);
  }
  return {};
}

bool RecordFile::holds(const Slot& slot, const Bytes& record) {
  if (!slot.valid() || slot.block > header_.file_blocks || slot.index < 0) return false;
  if (record.size() != static_cast<size_t>(header_.record_size)) return false;
  int count = 0;
  Block& b = const_cast<Block&>(checked_block(slot.block, &count));
  if (slot.index >= count) return false;
  return std::memcmp(record_at(b, slot.index, header_.record_size), record.data(), record.size()) == 0;
}

Slot RecordFile::append_unkeyed(const Bytes& record) {
  const int rs = header_.record_size;
  uint32_t n = header_.last_block;
  int count = 0;
  if (n != 0) data_block(n, &count);
  if (n == 0 || count >= capacity()) {
    uint32_t added = allocate(*data_, header_, rs);
    if (n == 0) {
      header_.first_block = header_.last_block = static_cast<uint16_t>(added);
    } else {
      link_after(n, added);
    }
    n = added;
    count = 0;
  }
  BlockPtr b = data_->read(n);
  std::memcpy(record_at(*b, count, rs), record.data(), rs);
  set_count(*b, count + 1, rs);
  data_->mark_dirty(n, b);
  return Slot{n, count};
}

Slot RecordFile::start_tree(const Bytes& record) {
  const int rs = header_.record_size;
  // Blocks of an earlier, emptied tree are reused through the free list.
  uint32_t n = allocate(*data_, header_, rs);
  header_.first_block = header_.last_block = static_cast<uint16_t>(n);
  BlockPtr b = data_->read(n);
  std::memcpy(record_at(*b, 0, rs), record.data(), rs);
  set_count(*b, 1, rs);
  data_->mark_dirty(n, b);
  uint32_t root = index_header_.root_block;
  if (root == 0) root = allocate(*index_, index_header_, index_record_size());
  index_header_.root_block = static_cast<uint16_t>(root);
  index_header_.levels = 1;
  write_index_entries(root, encode_entry(summary_of_data(n)));
  index_header_.num_records = 1;
  return Slot{n, 0};
}

Slot RecordFile::insert(const Bytes& record, std::vector<Bytes>* moved, uint32_t* moved_to) {
  refuse_if_damaged();
  if (record.size() != header_.record_size) throw base::DbError(label_ + ": record of the wrong size");
  ++generation_;
  headers_changed_ = true;
  Slot result;
  if (!index_) {
    result = append_unkeyed(record);
  } else if (tree_empty()) {
    result = start_tree(record);
  } else {
    const int rs = header_.record_size;
    std::vector<Step> path;
    uint32_t block = descend(record.data(), key_.parts(), false, path);
    int count = 0;
    BlockPtr b = data_block(block, &count);
    int lo = 0, hi = count;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (key_.compare(record_at(*b, mid, rs), record.data()) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo < count && key_.compare(record_at(*b, lo, rs), record.data()) == 0)
      throw base::DbError(label_ + ": key violation (a record with this key exists)", kErrKeyViolation);
    check_landing(*b, block, lo, count, record.data(), key_.parts(), true);
    std::vector<Entry> replacement;
    if (count < capacity()) {
      uint8_t* base = record_at(*b, 0, rs);
      std::memmove(base + (lo + 1) * rs, base + lo * rs, static_cast<size_t>(count - lo) * rs);
      std::memcpy(base + lo * rs, record.data(), rs);
      set_count(*b, count + 1, rs);
      data_->mark_dirty(block, b);
      replacement.push_back(summary_of_data(block));
      result = Slot{block, lo};
    } else {
      std::vector<Bytes> all;
      for (int i = 0; i < count; ++i) all.emplace_back(record_at(*b, i, rs), record_at(*b, i, rs) + rs);
      all.insert(all.begin() + lo, record);
      const bool appending = lo == count && block_next(*b) == 0;
      const int split = appending ? count : static_cast<int>(all.size()) / 2;
      uint32_t added = allocate(*data_, header_, rs);
      link_after(block, added);
      BlockPtr left = data_->read(block);
      BlockPtr right = data_->read(added);
      std::fill(left->begin() + kBlockHeader, left->end(), 0);
      for (int i = 0; i < split; ++i) std::memcpy(record_at(*left, i, rs), all[i].data(), rs);
      set_count(*left, split, rs);
      for (size_t i = split; i < all.size(); ++i)
        std::memcpy(record_at(*right, static_cast<int>(i - split), rs), all[i].data(), rs);
      set_count(*right, static_cast<int>(all.size()) - split, rs);
      data_->mark_dirty(block, left);
      data_->mark_dirty(added, right);
      replacement.push_back(summary_of_data(block));
      replacement.push_back(summary_of_data(added));
      result = lo < split ? Slot{block, lo} : Slot{added, lo - split};
      if (moved) {
        for (size_t i = split; i < all.size(); ++i)
          if (static_cast<int>(i) != lo) moved->push_back(all[i]);
        if (moved_to) *moved_to = added;
      }
    }
    update_index(path, static_cast<int>(path.size()) - 1, replacement);
  }
  header_.num_records++;
  return result;
}

void RecordFile::erase(const Slot& slot) {
  refuse_if_damaged();
  const int rs = header_.record_size;
  int count = 0;
  BlockPtr b = data_block(slot.block, &count);
  if (slot.index < 0 || slot.index >= count) damaged("record outside its block");
  ++generation_;
  headers_changed_ = true;
  std::vector<Step> path;
  if (index_) path = path_to(slot.block);
  uint8_t* base = record_at(*b, 0, rs);
  std::memmove(base + slot.index * rs, base + (slot.index + 1) * rs, static_cast<size_t>(count - slot.index - 1) * rs);
  std::memset(base + (count - 1) * rs, 0, rs);
  set_count(*b, count - 1, rs);
  data_->mark_dirty(slot.block, b);
  std::vector<Entry> replacement;
  if (count - 1 == 0) {
    unlink(slot.block);
    release(*data_, header_, slot.block, rs);
  } else if (index_) {
    replacement.push_back(summary_of_data(slot.block));
  }
  if (index_) update_index(path, static_cast<int>(path.size()) - 1, replacement);
  header_.num_records--;
}

void RecordFile::overwrite(const Slot& slot, const Bytes& record) {
  refuse_if_damaged();
  const int rs = header_.record_size;
  if (record.size() != static_cast<size_t>(rs)) throw base::DbError(label_ + ": record of the wrong size");
  int count = 0;
  BlockPtr b = data_block(slot.block, &count);
  if (slot.index < 0 || slot.index >= count) damaged("record outside its block");
  uint8_t* r = record_at(*b, slot.index, rs);
  if (index_ && key_.compare(r, record.data()) != 0) throw base::DbError(label_ + ": key changed in place");
  ++generation_;
  std::memcpy(r, record.data(), rs);
  data_->mark_dirty(slot.block, b);
}

void RecordFile::store_headers() {
  if (!headers_changed_) return;
  header_.used_blocks = header_.file_blocks;
  patch_counters(header_, data_->mutable_header());
  if (index_) {
    index_header_.used_blocks = index_header_.file_blocks;
    index_header_.first_block = index_header_.file_blocks ? 1 : 0;
    index_header_.last_block = index_header_.file_blocks;
    patch_counters(index_header_, index_->mutable_header());
  }
  headers_changed_ = false;
}

bool RecordFile::dirty() const { return headers_changed_ || data_->dirty() || (index_ && index_->dirty()); }

void RecordFile::flush() {
  store_headers();
  data_->flush();
  if (index_) index_->flush();
}

void RecordFile::discard() {
  data_->discard();
  if (index_) index_->discard();
  header_ = parse_header(data_->header(), label_);
  if (index_) index_header_ = parse_header(index_->header(), index_->label());
  headers_changed_ = false;
  ++generation_;
}

void RecordFile::journal_parts(std::vector<JournalFile>& parts) {
  if (data_->dirty()) parts.push_back(data_->journal_part());
  if (index_ && index_->dirty()) parts.push_back(index_->journal_part());
}

void RecordFile::set_read_guard(DiskReadGuard* guard) {
  data_->set_read_guard(guard);
  if (index_) index_->set_read_guard(guard);
}

void RecordFile::sync() {
  data_->sync();
  if (index_) index_->sync();
}

void RecordFile::start_sync(bool index_only) {
  if (!index_only) data_->start_sync();
  if (index_) index_->start_sync();
}

void RecordFile::reload() {
  data_->reload();
  if (index_) index_->reload();
  header_ = parse_header(data_->header(), label_);
  if (index_) index_header_ = parse_header(index_->header(), index_->label());
  headers_changed_ = false;
  ++generation_;
  check_structure();
}

}  // namespace paradox
