#include "platform/paradox/pager.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/base/errors.h"
#include "platform/paradox/error_codes.h"

namespace paradox {
namespace {

std::atomic<uint64_t> process_reads{0};

// What an opening reads at once: a 2 KiB header and a 4 KiB first block.
constexpr uint64_t kHeadRead = 0x800 + 0x1000;

// Set when the pool of spare blocks is destroyed (the library unloaded, the
// process ending): a file closed after that frees its blocks as before.
std::atomic<bool> spare_gone{false};

// The cached blocks of closed files, kept for the files opened next: a call
// opens and closes the same tables again and again, and then takes no
// allocation per block read and no free per block at the closing. A spare
// block is only ever handed out to be read into whole.
class SpareBlocks {
 public:
  ~SpareBlocks() { spare_gone = true; }
  BlockPtr take(size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = blocks_.size(); i-- > 0;) {
      if (blocks_[i]->size() != size) continue;
      BlockPtr b = std::move(blocks_[i]);
      blocks_[i] = std::move(blocks_.back());
      blocks_.pop_back();
      return b;
    }
    return nullptr;
  }
  // Keeps what no one else holds, up to the limit; the rest is freed.
  template <typename Blocks, typename Get>
  void give(Blocks& from, Get get) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : from) {
      BlockPtr& b = get(entry);
      if (blocks_.size() >= kMax) return;
      if (b && b.use_count() == 1) blocks_.push_back(std::move(b));
    }
  }

 private:
  static constexpr size_t kMax = 64;  // 256 KiB of 4 KiB blocks
  std::mutex mutex_;
  std::vector<BlockPtr> blocks_;
};

// Destroyed with the library's other objects, so that unloading the library
// gives its blocks back to the process's heap.
SpareBlocks* spare_blocks() {
  static SpareBlocks spare;
  return spare_gone ? nullptr : &spare;
}

BlockPtr new_block(size_t size) {
  SpareBlocks* spare = spare_blocks();
  BlockPtr b = spare ? spare->take(size) : nullptr;
  return b ? b : std::make_shared<Block>(size);
}

}  // namespace

// Whole blocks go straight to the file: no buffer that could hold bytes
// another process has since rewritten.
Pager::Pager(std::string path, std::string label, std::unique_ptr<os::File> file, bool writable)
    : path_(std::move(path)), label_(std::move(label)), file_(std::move(file)), writable_(writable) {}

Pager::~Pager() { release_cache(); }

void Pager::release_cache() {
  if (cache_.empty()) return;
  if (SpareBlocks* spare = spare_blocks())
    spare->give(cache_, [](auto& entry) -> BlockPtr& { return entry.second.block; });
  cache_.clear();
}

std::unique_ptr<Pager> Pager::open(const std::string& path, const std::string& label) {
  os::FileSystem& fs = os::file_system();
  bool writable = true;
  os::Error error;
  std::unique_ptr<os::File> f = fs.open(path, {os::OpenMode::ReadWrite}, error);
  if (!f) {
    writable = false;
    f = fs.open(path, {os::OpenMode::ReadOnly}, error);
  }
  if (!f) throw base::DbError(label + ": file not found or not readable (" + path + ")", kErrReadError);
  std::unique_ptr<Pager> pager(new Pager(path, label, std::move(f), writable));
  if (pager->file_->size(pager->file_size_) != os::Error::None)
    throw base::DbError(label + ": cannot read the header", kErrReadError);
  if (pager->file_size_ < 4) throw base::DbError(label + ": not a Paradox table (file too short)", kErrDamaged);
  // Headers are mostly 2 KiB and blocks 4 KiB: one read takes the size
  // field, the header and the first block, which an opening mostly reads
  // next (the root of a small index, the first records).
  uint8_t head[kHeadRead];
  const size_t got = static_cast<size_t>(std::min<uint64_t>(pager->file_size_, kHeadRead));
  if (!pager->read_at(0, head, got)) throw base::DbError(label + ": cannot read the header", kErrReadError);
  const size_t header_size = get_u16(head + 2);
  if (header_size < 0x58) throw base::DbError(label + ": not a Paradox table", kErrDamaged);
  if (header_size > pager->file_size_)
    throw base::DbError(label + ": damaged header (file shorter than its header)", kErrDamaged);
  if (header_size < got) {
    pager->after_header_ = new_block(got - header_size);
    std::copy(head + header_size, head + got, pager->after_header_->begin());
  }
  if (header_size <= got) {
    pager->header_.assign(head, head + header_size);
  } else {
    pager->header_.resize(header_size);
    if (!pager->read_at(0, pager->header_.data(), header_size))
      throw base::DbError(label + ": cannot read the header", kErrReadError);
  }
  return pager;
}

std::unique_ptr<Pager> Pager::create(const std::string& path, const std::string& label,
                                     const Bytes& header, size_t block_size) {
  os::Error error;
  std::unique_ptr<os::File> f = os::file_system().open(path, {os::OpenMode::CreateOrTruncate}, error);
  if (!f) throw base::DbError(label + ": cannot create the file (" + path + ")", write_error_code(error));
  std::unique_ptr<Pager> pager(new Pager(path, label, std::move(f), true));
  pager->header_ = header;
  pager->header_dirty_ = true;
  pager->header_copied_ = true;  // nothing on disk yet
  pager->block_size_ = block_size;
  pager->flush();
  pager->file_size_ = header.size();
  return pager;
}

Bytes& Pager::mutable_header() {
  if (!header_copied_) {
    header_on_disk_.assign(header_.begin(), header_.end());
    header_copied_ = true;
  }
  header_dirty_ = true;
  return header_;
}

void Pager::forget_header_copy() {
  header_on_disk_.clear();  // its room stays for the next change
  header_copied_ = false;
}

void Pager::set_block_size(size_t block_size) {
  block_size_ = block_size;
  const uint64_t data = file_size_ - header_.size();
  // A partial block at the end is ignored: nothing that counts lies there,
  // and the header's block counts tell when whole blocks are missing.
  blocks_on_disk_ = static_cast<uint32_t>(std::min<uint64_t>(data / block_size, 0xFFFF));
  block_count_ = blocks_on_disk_;
  // The first block came with the header: it is kept as if read (it was
  // read at the same moment, under the same lock as the header).
  if (after_header_ && blocks_on_disk_ > 0 && after_header_->size() >= block_size && cache_.empty() &&
      dirty_.empty()) {
    if (after_header_->size() == block_size) {
      remember(1, after_header_);
    } else {
      BlockPtr first = new_block(block_size);
      std::copy(after_header_->begin(), after_header_->begin() + block_size, first->begin());
      remember(1, first);
    }
  }
  after_header_.reset();
}

bool Pager::read_at(uint64_t offset, void* to, size_t n) { return file_->read_at(offset, to, n) == os::Error::None; }

os::Error Pager::write_at(uint64_t offset, const void* from, size_t n) { return file_->write_at(offset, from, n); }

void Pager::check_writable() {
  if (!writable_) throw base::DbError(label_ + ": the file is read-only", kErrWriteError);
}

BlockPtr Pager::read(uint32_t n) {
  if (n == 0 || n > block_count_)
    throw base::DbError(label_ + ": damaged file (block " + std::to_string(n) + " does not exist)", kErrDamaged);
  auto d = dirty_.find(n);
  if (d != dirty_.end()) return d->second;
  auto c = cache_.find(n);
  if (c != cache_.end()) {
    c->second.used = ++clock_;
    return c->second.block;
  }
  if (guard_) guard_->before_disk_read();
  BlockPtr block = new_block(block_size_);
  ++disk_reads_;
  process_reads.fetch_add(1, std::memory_order_relaxed);
  if (!read_at(header_.size() + static_cast<uint64_t>(n - 1) * block_size_, block->data(), block_size_))
    throw base::DbError(label_ + ": cannot read block " + std::to_string(n), kErrReadError);
  remember(n, block);
  return block;
}

void Pager::remember(uint32_t n, const BlockPtr& block) {
  if (cache_.size() >= kCacheBlocks && cache_.find(n) == cache_.end()) {
    auto oldest = cache_.begin();
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
      if (it->second.used < oldest->second.used) oldest = it;
    cache_.erase(oldest);
  }
  cache_[n] = Cached{block, ++clock_};
}

void Pager::mark_dirty(uint32_t n, const BlockPtr& block) {
  check_writable();
  ++changes_;
  dirty_[n] = block;
  cache_.erase(n);
}

BlockPtr Pager::append(uint32_t& n) {
  check_writable();
  if (block_count_ >= 0xFFFF) throw base::DbError(label_ + ": table is full (65535 blocks)");
  n = ++block_count_;
  ++changes_;
  auto block = std::make_shared<Block>(block_size_, 0);
  dirty_[n] = block;
  return block;
}

void Pager::flush() {
  if (!dirty()) return;
  check_writable();
  for (auto& [n, block] : dirty_) {
    save_step();
    const os::Error e = write_at(header_.size() + static_cast<uint64_t>(n - 1) * block_size_, block->data(), block_size_);
    if (e != os::Error::None)
      throw base::DbError(label_ + ": cannot write block " + std::to_string(n) + os_reason(e), write_error_code(e));
  }
  // A header that came out as it was on disk (an index whose counts did
  // not change, say) is not written again.
  if (header_changed()) {
    save_step();
    const os::Error e = write_at(0, header_.data(), header_.size());
    if (e != os::Error::None)
      throw base::DbError(label_ + ": cannot write the header" + os_reason(e), write_error_code(e));
  }
  unsynced_ = true;
  if (!dirty_.empty())
    file_size_ = std::max<uint64_t>(file_size_, header_.size() + static_cast<uint64_t>(dirty_.rbegin()->first) * block_size_);
  // The blocks just written are what the file now holds: the next read of
  // one needs no trip to the disk.
  for (auto& [n, block] : dirty_) remember(n, block);
  dirty_.clear();
  blocks_on_disk_ = block_count_;
  forget_header_copy();
  header_dirty_ = false;
}

void Pager::discard() {
  ++changes_;
  dirty_.clear();
  block_count_ = blocks_on_disk_;
  if (header_copied_) header_ = header_on_disk_;
  forget_header_copy();
  header_dirty_ = false;
}

JournalFile Pager::journal_part() {
  JournalFile part;
  part.path = path_;
  part.old_size = file_size_;
  if (!dirty()) return part;
  if (header_changed()) part.pieces.emplace_back(0, header_on_disk_);
  for (const auto& entry : dirty_) {
    const uint64_t offset = header_.size() + static_cast<uint64_t>(entry.first - 1) * block_size_;
    if (offset >= file_size_) continue;  // beyond the old end: the truncation undoes it
    const size_t n = static_cast<size_t>(std::min<uint64_t>(block_size_, file_size_ - offset));
    Bytes old(n);
    if (!read_at(offset, old.data(), n))
      throw base::DbError(label_ + ": cannot read block " + std::to_string(entry.first) + " for the journal");
    part.pieces.emplace_back(offset, std::move(old));
  }
  return part;
}

void Pager::sync() {
  if (!unsynced_) return;
  save_step();
  const os::Error e = file_->sync();
  if (e != os::Error::None)
    throw base::DbError(label_ + ": cannot flush the file to disk" + os_reason(e), write_error_code(e));
  unsynced_ = false;
}

void Pager::reload() {
  ++changes_;
  dirty_.clear();
  release_cache();
  header_dirty_ = false;
  if (file_->size(file_size_) != os::Error::None) throw base::DbError(label_ + ": cannot read the header", kErrReadError);
  if (file_size_ < header_.size()) throw base::DbError(label_ + ": damaged header (file shorter than its header)");
  forget_header_copy();
  if (!read_at(0, header_.data(), header_.size())) throw base::DbError(label_ + ": cannot read the header");
  set_block_size(block_size_);
}

uint64_t Pager::process_disk_reads() { return process_reads.load(std::memory_order_relaxed); }

}  // namespace paradox
