#pragma once
// The Cursor of a ParadoxTable: walks the order file of one index (the data
// itself for the primary order, the index entries otherwise), optionally
// within a range on the index's first field.
//
// The cursor remembers its record by the record's entry in that order, so it
// finds its place again after changes made through any cursor of the table.
// An update of a record that another program saved a change of since this
// cursor read it is refused (base::DbError, DBIERR_LOCKED): read it again.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/cursor.h"
#include "platform/paradox/record_file.h"

namespace engine {

class ParadoxTable;

class TableCursor : public Cursor {
 public:
  TableCursor(std::shared_ptr<ParadoxTable> table, int index);
  ~TableCursor() override;

  const TableSchema& schema() const override;
  std::shared_ptr<const TableSchema> schema_ptr() const override;
  void set_index(const std::string& index_name) override;
  const std::string& index_name() const override;
  void set_range(const Value& key) override;
  void clear_range() override;
  bool first() override;
  bool last() override;
  bool next() override;
  bool prior() override;
  bool seek(const Value& key) override;
  bool on_record() const override {
    settle();
    return current_.has_value();
  }
  Record record() const override;
  const Record& current_record() const override;
  std::string bookmark() const override;
  bool go_to(const std::string& bookmark) override;
  uint64_t count() override;
  void insert(const Record& record) override;
  void update(const Record& record) override;
  void remove() override;
  int save_changes() override;
  std::string last_save_error() const override { return last_save_error_; }

 private:
  paradox::RecordFile& order() const;
  bool in_range(const paradox::Bytes& entry) const;
  // The slot of the current entry, found again when the file changed.
  paradox::Slot current_slot() const;
  // Finds an entry again. A table without a key tells its records apart by
  // their bytes and place only: there the entry is looked for at `near`
  // first (where it was), then from `from` (a slot of the file as it is now)
  // to the end and from the start, so that a walk through the records in
  // file order finds each next one close by.
  paradox::Slot relocate(const paradox::Bytes& entry, const paradox::Slot& near = {},
                         const paradox::Slot& from = {}) const;
  void place_on(const paradox::Bytes& entry, const paradox::Slot& slot);
  // Places the cursor on a record after a change; near: where it should be.
  void place_on_record(const paradox::Bytes& record, const paradox::Slot& near);
  paradox::Slot range_start();
  // Runs a change under the table's writer lock, letting go of it again
  // when the change is refused and nothing else waits to be saved.
  void changing(const std::function<void()>& change);
  bool posted_as_it_stands(const Record& record, const paradox::Bytes& seen, uint64_t seen_reloads);
  void remove_now();

  std::shared_ptr<ParadoxTable> table_;
  std::string last_save_error_;
  int index_ = -1;
  std::optional<paradox::Bytes> range_;  // first-field key bytes
  std::optional<paradox::Bytes> current_;  // the current entry in the order file
  paradox::Bytes step_;  // the entry a step reads, before the cursor moves onto it
  mutable paradox::Slot slot_;
  mutable uint64_t slot_generation_ = 0;
  // The table's reload count when record() last gave a record (kept_.record).
  mutable uint64_t seen_reloads_ = 0;
  // The record record() last gave (an update compares it with the record as
  // it is now, see update()), with the generations of the order and data
  // files then: while neither file changed (a change of any
  // cursor, or another program's save read in, moves them on), the steps of
  // the data layer that ask for the same row again (is it visible, its
  // bookmark, its fields) take it from here instead of from the blocks.
  struct Kept {
    uint64_t move = 0;  // the cursor's move it was read at (see moves_)
    uint64_t order_generation = 0;
    uint64_t data_generation = 0;
    std::optional<Record> record;
    paradox::Bytes spare;  // the buffer the next record is read into
    std::string bookmark;  // empty until asked for
  };
  mutable Kept kept_;
  // Counts the cursor's moves onto a record (place_on), so that kept_ tells
  // whether it is the current record's without comparing entries.
  uint64_t moves_ = 0;
  // first() placed the cursor on the first entry of its range while the
  // order file was at this generation: first() again finds it there.
  bool at_start_ = false;
  uint64_t start_generation_ = 0;
  // Whether kept_ is the current entry's, read from the files as they are.
  bool kept_current() const;
  // A new cursor stands on the first record, but finds it only when first
  // asked: a walk that sets a range or goes to its first record at once
  // (every statement does) positions once instead of twice.
  bool pending_first_ = true;
  void settle() const {
    if (pending_first_) const_cast<TableCursor*>(this)->first();
  }
};

}  // namespace engine
