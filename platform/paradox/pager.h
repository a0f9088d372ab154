#pragma once
// Block I/O for one Paradox file: its header and its numbered blocks.
//
// Blocks are numbered from 1; block n lies at header_size + (n-1)*block_size.
// Reads go through a small cache; changed blocks stay in memory until
// flush() writes them (whole blocks, then the header) or discard() drops
// them. All writes to a file pass through here, so a journal or file locks
// can be added in this one place.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/paradox/bytes.h"
#include "platform/os/file_system.h"
#include "platform/paradox/journal.h"

namespace paradox {

using Block = Bytes;
using BlockPtr = std::shared_ptr<Block>;

// Told before a block is read from the file (not from the cache), so that a
// table shared with other processes can take its reader lock first.
class DiskReadGuard {
 public:
  virtual ~DiskReadGuard() = default;
  virtual void before_disk_read() = 0;
};

class Pager {
 public:
  // Opens an existing file and reads its header (the size at offset 2).
  // Throws base::DbError naming label when the file is missing, unreadable
  // or too short to hold its header.
  static std::unique_ptr<Pager> open(const std::string& path, const std::string& label);
  // Creates (or truncates) a file holding just this header.
  static std::unique_ptr<Pager> create(const std::string& path, const std::string& label,
                                       const Bytes& header, size_t block_size);
  ~Pager();
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;

  const std::string& label() const { return label_; }
  const std::string& path() const { return path_; }
  bool writable() const { return writable_; }
  // Whether the file still has its name on disk (os::File::still_linked).
  bool still_linked() { return file_->still_linked(); }
  // Called once the header is parsed; checks that the file holds whole blocks.
  void set_block_size(size_t block_size);
  size_t block_size() const { return block_size_; }

  const Bytes& header() const { return header_; }
  Bytes& mutable_header();

  uint32_t block_count() const { return block_count_; }
  uint32_t blocks_on_disk() const { return blocks_on_disk_; }
  // The block, from the cache or the file. Throws for a number outside the file.
  BlockPtr read(uint32_t n);
  // Records that the block was changed; it is written at the next flush.
  void mark_dirty(uint32_t n, const BlockPtr& block);
  // A new zeroed block after the last one (already dirty); its number in n.
  BlockPtr append(uint32_t& n);

  bool dirty() const { return header_dirty_ || !dirty_.empty(); }
  // Moves on whenever a block may stop being what read() gave before (a
  // block changed or added, changes dropped, the file read again): a caller
  // that keeps a block it read may use it again while this stands still.
  uint64_t changes() const { return changes_; }
  void set_read_guard(DiskReadGuard* guard) { guard_ = guard; }
  // Blocks read from the file so far (cache misses); for tests and benchmarks.
  uint64_t disk_reads() const { return disk_reads_; }
  // Blocks read from any file of this process so far; for tests that follow
  // a whole operation across the tables it opens and closes.
  static uint64_t process_disk_reads();
  void flush();
  void discard();

  // For a save: the old bytes of every range the next flush() overwrites and
  // the file's length now, to go into the rollback journal.
  JournalFile journal_part();
  // Flushes what flush() wrote to the disk itself; throws when it cannot.
  void sync();
  // Starts putting what flush() wrote on the disk, without waiting for it.
  void start_sync() {
    if (unsynced_) file_->start_sync();
  }
  // Forgets cached and changed blocks and reads the header and length of the
  // file again: another process has saved it.
  void reload();

 private:
  Pager(std::string path, std::string label, std::unique_ptr<os::File> file, bool writable);
  bool read_at(uint64_t offset, void* to, size_t n);
  os::Error write_at(uint64_t offset, const void* from, size_t n);
  void check_writable();
  // Empties the cache, keeping its blocks for other files to read into.
  void release_cache();
  bool header_changed() const { return header_copied_ && header_ != header_on_disk_; }
  void forget_header_copy();

  std::string path_;
  std::string label_;
  std::unique_ptr<os::File> file_;
  bool writable_;
  size_t block_size_ = 0;
  uint64_t file_size_ = 0;
  Bytes header_;
  // The header as on disk, copied only once the header is about to change:
  // while header_copied_ is false the disk holds header_ itself.
  Bytes header_on_disk_;
  bool header_copied_ = false;
  BlockPtr after_header_;  // what the opening's read took beyond the header, until the block size is known
  bool header_dirty_ = false;
  uint32_t blocks_on_disk_ = 0;
  uint32_t block_count_ = 0;
  std::map<uint32_t, BlockPtr> dirty_;
  struct Cached {
    BlockPtr block;
    uint64_t used;
  };
  std::unordered_map<uint32_t, Cached> cache_;
  uint64_t clock_ = 0;
  uint64_t disk_reads_ = 0;
  uint64_t changes_ = 0;
  bool unsynced_ = false;  // written since the last sync()
  DiskReadGuard* guard_ = nullptr;
  static constexpr size_t kCacheBlocks = 64;
  // Keeps a block as it is in the file, putting out the least used one when full.
  void remember(uint32_t n, const BlockPtr& block);
};

}  // namespace paradox
