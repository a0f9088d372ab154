#pragma once
// The records of one Paradox data file (.DB or .X??) and, for a keyed file,
// its index (.PX or .Y??).
//
// A keyed file keeps its records in key order along the chain of data
// blocks; the index is a tree of index blocks over the data blocks (one entry
// per data block at the lowest level: the key of its first record, its number
// and its record count). The root stays in index block 1, and the index
// blocks form one chain, level by level from the root down, which is how
// other readers of Paradox files walk them. Lookups descend the tree and read only the blocks on
// the way; changes update the data block and the index entries above it,
// splitting blocks that overflow and freeing blocks that empty.
//
// Every block read is checked (record count, chain links, the key an index
// entry promises), so a damaged file raises base::DbError naming the file
// instead of giving a wrong answer or looping. A walk over all records
// counts them against the header; a lookup checks every index block on its
// path against its parent entry (see descend). A file found damaged takes
// no further change.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/paradox/error_codes.h"
#include "platform/paradox/file_header.h"
#include "platform/paradox/key_layout.h"
#include "platform/paradox/pager.h"

namespace paradox {


// A record's place: data block number (0: no record) and index in the block.
// Valid until the next change to the file.
struct Slot {
  uint32_t block = 0;
  int index = 0;
  bool valid() const { return block != 0; }
  friend bool operator==(const Slot&, const Slot&) = default;
};

class RecordFile {
 public:
  // Opens a data file and, when index_path is not empty, its index.
  // fold_fields: leading key fields whose alpha values ignore case.
  static std::unique_ptr<RecordFile> open(const std::string& data_path, const std::string& index_path,
                                          const std::string& label, int fold_fields = 0);
  // The same with the data file already open.
  static std::unique_ptr<RecordFile> open(std::unique_ptr<Pager> data, const std::string& index_path,
                                          const std::string& label, int fold_fields = 0);
  // The same with the data file open and its header already read from it
  // (parse_header of data->header() under label), so that an opening that
  // looked at the header first does not read it a second time.
  static std::unique_ptr<RecordFile> open(std::unique_ptr<Pager> data, FileHeader header,
                                          const std::string& index_path, const std::string& label,
                                          int fold_fields = 0);
  // Creates empty files from a header description (fields, key fields, file
  // type, block size code, names) and opens them.
  static std::unique_ptr<RecordFile> create(const std::string& data_path, const std::string& index_path,
                                            const FileHeader& header, const std::string& label,
                                            int fold_fields = 0);

  const std::string& label() const { return label_; }
  // Whether the data file still has its name on disk (os::File::still_linked).
  bool still_linked() { return data_->still_linked(); }
  const FileHeader& header() const { return header_; }
  const std::vector<FieldDesc>& fields() const { return header_.fields; }
  int record_size() const { return header_.record_size; }
  bool keyed() const { return index_ != nullptr; }
  const KeyLayout& key() const { return key_; }
  uint32_t size() const { return header_.num_records; }
  int index_levels() const { return index_ ? index_header_.levels : 0; }
  // Changes on every insert, erase or overwrite; slots of an older generation
  // must be found again.
  uint64_t generation() const { return generation_; }

  uint32_t auto_inc() const { return header_.auto_inc; }
  void set_auto_inc(uint32_t v);

  Slot first();
  Slot last();
  bool next(Slot& slot);
  bool prior(Slot& slot);
  Bytes read(const Slot& slot);
  // The same into a buffer the caller keeps (no allocation once it has the
  // record's size), for a walk that reads one record after another.
  void read_into(const Slot& slot, Bytes& out);
  // The record in its block, lent without a copy: valid until the next call
  // of any other function of this file (a step, a read, a search, a change),
  // which may put that block out.
  const uint8_t* record_in_block(const Slot& slot);

  // Keyed files: the first record whose first n key parts are >= key (which
  // holds at least those parts' bytes); an invalid slot when there is none.
  Slot lower_bound(const uint8_t* key, size_t n);
  // Keyed files: the record with exactly this full key.
  Slot find(const uint8_t* key);
  // Keyed files: the record with this full key if it lies in the given data
  // block (a hint that may be out of date); an invalid slot otherwise.
  // record: receives the record's bytes when found, from the same read.
  Slot find_in_block(uint32_t block, const uint8_t* key, Bytes* record = nullptr);
  // Whether the slot (possibly of an older generation) holds a record with
  // exactly these bytes now. Records of an unkeyed file are told apart by
  // their bytes and their place only, so a remembered place is checked this
  // way before a search.
  bool holds(const Slot& slot, const Bytes& record);

  // Keyed: in key order, DbError(kErrKeyViolation) when the key exists.
  // Unkeyed: at the end. When the block had to split, moved receives the
  // other records that now lie in another block (all in moved_to).
  Slot insert(const Bytes& record, std::vector<Bytes>* moved = nullptr, uint32_t* moved_to = nullptr);
  void erase(const Slot& slot);
  // Replaces the record's bytes; its key must not change.
  void overwrite(const Slot& slot, const Bytes& record);
  // Throws base::DbError (kErrDamaged) once the file was found damaged: it
  // takes no change from then on (insert, erase and overwrite call it too).
  void refuse_if_damaged() const;
  bool damage_found() const { return damage_found_; }

  // Blocks read from the data and index files so far.
  uint64_t disk_reads() const { return data_->disk_reads() + (index_ ? index_->disk_reads() : 0); }
  uint32_t data_blocks() const { return header_.file_blocks; }

  bool dirty() const;
  void flush();
  void discard();

  // The steps of a save that covers several files (see journal.h): stage()
  // puts the counters into the headers, journal_parts() adds the old bytes
  // the flush will overwrite, flush() writes, sync() puts it on the disk.
  void stage() { store_headers(); }
  void journal_parts(std::vector<JournalFile>& parts);
  void sync();
  // Starts putting what flush() wrote on the disk, without waiting (sync()
  // waits); index_only: not the data file, which the caller syncs at once.
  void start_sync(bool index_only = false);
  // Reads the files again after another process saved them; slots become
  // stale, as after any change.
  void reload();
  void set_read_guard(DiskReadGuard* guard);

 private:
  struct Entry {
    Bytes key;
    uint32_t child = 0;
    uint32_t count = 0;
  };
  struct Step {
    uint32_t block;
    int entry;
  };

  RecordFile(std::string label, std::unique_ptr<Pager> data, std::unique_ptr<Pager> index, int fold_fields,
             std::optional<FileHeader> header = std::nullopt);
  void check_structure();
  [[noreturn]] void damaged(const std::string& what) const;
  [[noreturn]] void index_damaged(const std::string& what) const;
  void check_index_header();
  uint64_t promised_records(const Block& b, int entries, bool* capped) const;
  uint64_t promised_below(uint32_t block, const Block& b, int entries, bool* capped);
  void check_landing(const Block& b, uint32_t block, int lo, int count, const uint8_t* key, size_t n, bool next_too);
  // Follows a walk from first() (or last()) one record at a time: when it
  // runs off the end, it must have met as many records as the header holds.
  void walk_started(const Slot& slot, bool forward);
  void walk_stepped(const Slot& from, const Slot& to, bool forward, bool moved);
  void check_order(const uint8_t* before, const uint8_t* after) const;
  void check_order_in_block(uint32_t n, const Block& b, int i);

  int capacity() const;
  int index_capacity() const;
  int index_record_size() const { return key_.width() + 6; }
  BlockPtr data_block(uint32_t n, int* count);
  // The same without sharing the block: valid until the next block of this
  // file is asked for (the file keeps the one it checked last).
  const Block& checked_block(uint32_t n, int* count);
  BlockPtr index_block(uint32_t n, int* count);
  // The entries of an index block as stored, one index record after another.
  Bytes index_entries(uint32_t n);
  Bytes encode_entry(const Entry& e) const;
  void write_index_entries(uint32_t n, const Bytes& entries);
  Entry summary_of_data(uint32_t n);
  Entry summary_of_index(uint32_t n, const Bytes& entries) const;

  bool tree_empty();
  uint32_t descend(const uint8_t* key, size_t n, bool strict, std::vector<Step>& path);
  std::vector<Step> path_to(uint32_t data_block);
  void update_index(std::vector<Step>& path, int depth, const std::vector<Entry>& replacement);

  uint32_t allocate(Pager& pager, FileHeader& header, int record_size);
  void release(Pager& pager, FileHeader& header, uint32_t n, int record_size);
  void link_after(uint32_t existing, uint32_t added);
  void link_index_after(uint32_t existing, uint32_t added);
  void unlink(uint32_t n);
  void store_headers();
  Slot append_unkeyed(const Bytes& record);
  Slot start_tree(const Bytes& record);

  std::string label_;
  std::unique_ptr<Pager> data_;
  std::unique_ptr<Pager> index_;
  FileHeader header_;
  FileHeader index_header_;
  KeyLayout key_;
  uint64_t generation_ = 0;
  bool headers_changed_ = false;
  mutable bool damage_found_ = false;
  struct Walk {
    bool active = false;
    bool forward = true;
    uint64_t generation = 0;
    Slot at;
    uint64_t seen = 0;
  };
  Walk walk_;
  // Where find_in_block() last found a record: only a guess where to look
  // first, checked against the key every time.
  Slot last_found_;
  // The data block data_block() gave last, with what it was checked under.
  struct LastBlock {
    uint32_t n = 0;
    uint64_t generation = 0;
    uint64_t changes = 0;
    BlockPtr block;
    int count = 0;
    // Its records from ordered_from to ordered_to were found in key order
    // (none while ordered_to < ordered_from).
    int ordered_from = 0;
    int ordered_to = -1;
  };
  LastBlock last_block_;
  // What the index blocks on the last searches' paths promise below them,
  // with what the sums were taken under.
  struct IndexSum {
    uint32_t block = 0;
    uint64_t generation = 0;
    uint64_t changes = 0;
    int entries = 0;
    uint64_t below = 0;
    bool capped = false;
  };
  std::array<IndexSum, 8> index_sums_{};
  size_t next_index_sum_ = 0;
  Slot search_lower_bound(const uint8_t* key, size_t n);
  // The last lower_bound(): its key and where it landed, with what that was
  // found under.
  struct LastBound {
    bool asked = false;
    Bytes key;
    size_t n = 0;
    uint64_t generation = 0;
    uint64_t data_changes = 0;
    uint64_t index_changes = 0;
    Slot slot;
  };
  LastBound last_bound_;
  std::vector<Step> search_path_;  // lower_bound()'s path, kept for its buffer
  Bytes bounds_[2];                 // descend()'s key bounds, kept for their buffers
};

}  // namespace paradox
