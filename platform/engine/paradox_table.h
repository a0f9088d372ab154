#pragma once
// A Table backed by Paradox files: the .DB with its .PX primary index and one
// .XG?/.YG? pair (or a Paradox .X??/.Y?? pair) per named secondary index.
//
// Every change goes through insert/update/remove here, which keep the data,
// the primary index and every secondary index in step, so cursors only walk.
// Changes stay in memory (block-sized) until save() or the table closes.
//
// Several processes may open the same table (see lock_file.h). Reads happen
// inside a Reading scope, which first catches up with other processes' saves;
// a change first takes the table's writer lock, held until the save; a save
// goes through a rollback journal (see paradox/journal.h), so it is written
// whole or not at all.
//
// The order of the locks, which keeps processes from waiting for each other
// in a circle: of one table, the writer lock comes before the reader lock.
// A save holds the writer lock and waits for the reader lock exclusively, so
// a process never waits for the writer lock while it holds the reader lock:
// begin_change() lets go of the reader lock first (and reads the files again
// once it has the writer lock), and a statement that changes a table takes
// the writer lock before its first read of it. A view (Table::View) holds
// the reader lock shared for one walk and waits for no writer lock inside
// it; a walk (begin_walk) holds it from the first step that took it to its
// end, and waits for no writer lock inside it either. A reader that has to wait for the reader lock holds the queue lock
// shared meanwhile, and a save takes the queue lock exclusively just before
// the reader lock, letting go of it once it has that: no one waits for the
// queue while holding the same table's reader lock. Across tables, a
// process that holds one table's writer lock may wait for another table's
// reader lock (a statement's subquery), never the other way round, and each
// wait gives up after the lock wait time, so a circle across tables (views
// of two tables read inside each other in two processes, both tables being
// saved) ends in an error rather than a hang. A reader lock kept only to
// save lock calls (engine::OneReadLockPerTable, the opening of a view) is let
// go of before the thread waits for any lock, so it is never held by a
// process that waits.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/engine/lock_file.h"
#include "platform/engine/record.h"
#include "platform/engine/table.h"
#include "platform/engine/value.h"
#include "platform/paradox/record_file.h"

namespace engine {

class ParadoxTable : public Table, public std::enable_shared_from_this<ParadoxTable> {
 public:
  // A block had to come from the file after another process saved the
  // table: what was read so far is of the older state, so the step starts
  // again (see reading()). Only escapes when the table keeps changing.
  class StaleRead : public base::DbError {
   public:
    explicit StaleRead(const std::string& table)
        : base::DbError(table + ": the table keeps changing while it is read; try again") {}
  };

  // path: the .DB file as found on disk.
  // names: the directory's file names when the caller has just listed them.
  static std::shared_ptr<ParadoxTable> open(const std::string& directory, const std::string& file_name,
                                            const std::vector<std::string>* names = nullptr);
  // Writes the files of a new table; throws when the schema is unusable.
  static void create(const std::string& directory, const std::string& file_name, const TableSchema& schema);
  ~ParadoxTable() override;

  const std::string& name() const override { return name_; }
  bool file_still_there() override { return data_->still_linked(); }
  std::shared_ptr<const TableSchema> schema() const override { return schema_; }
  // The same without sharing it, for a reader that only looks (no count taken).
  const TableSchema& schema_ref() const { return *schema_; }
  std::unique_ptr<Cursor> open_cursor(const std::string& index_name = "") override;

  // -1 for the primary order (empty name); throws for an unknown index.
  int index_number(const std::string& index_name) const;
  const std::string& index_display_name(int index) const;
  // The file that gives the order of an index: the data itself or the
  // secondary index's entries.
  paradox::RecordFile& order_file(int index) { return index < 0 ? *data_ : *secondaries_[index].file; }
  bool keyed() const { return schema_->key_fields > 0; }

  // The entry of a record in the order of an index: for the primary order the
  // record itself, otherwise the secondary index entry.
  paradox::Bytes order_entry(int index, const paradox::Bytes& record) const;
  // The data record an order entry stands for.
  paradox::Bytes record_of(int index, const paradox::Bytes& entry);
  // The same into a buffer the caller keeps (no allocation once it has the
  // record's size).
  void read_record(int index, const paradox::Bytes& entry, paradox::Bytes& out);
  // The key bytes to search an index by its first field.
  paradox::Bytes first_field_key(int index, const Value& value) const;
  // The primary key bytes of a record.
  paradox::Bytes primary_key(const paradox::Bytes& record) const;

  // Returns the record as stored (autoincrement numbers filled in).
  paradox::Bytes insert(paradox::Bytes record);
  // where: the record's place as the caller last saw it. A table without a
  // key can hold the same record more than once; the one at that place is
  // the one changed (an update leaves it there), and no search is needed.
  paradox::Bytes update(const paradox::Bytes& old_record, paradox::Bytes new_record, const paradox::Slot& where = {});
  void remove(const paradox::Bytes& record, const paradox::Slot& where = {});
  // Writes buffered changes whole or not at all and lets go of the writer
  // lock; throws base::DbError when they cannot be written (the files then
  // stay as they were; changes the files may already hold are taken back).
  void save();
  // Whether save() has anything to do: a change to write, the writer lock
  // to let go of, or a failed save's undo to finish. A cursor that only read
  // closes without calling it.
  bool save_pending() const;

  // Buffers of closed cursors (their records and entries), taken by the
  // next cursors so that a cursor that reads a few rows allocates none.
  // A buffer taken is empty; what it keeps is its capacity.
  paradox::Bytes take_buffer();
  void give_buffer(paradox::Bytes&& buffer);
  uint64_t generation() const { return generation_; }
  uint64_t change_count() override {
    return reading([&] { return generation_ + 1; });
  }

  // Every read of the table's files lies inside one: the outermost takes the
  // shared reader lock and reads the files again when another process saved
  // them (or undoes a save that was cut off). Scopes nest.
  class Reading {
   public:
    // whole_view: the scope of a walk, which takes the reader lock at once
    // rather than at the first block that must come from the file.
    explicit Reading(ParadoxTable& table, bool whole_view = false) : table_(table) {
      // Inside another scope, while writing, or while a lock kept or a walk's
      // first look already stands for the files as read: nothing to look at.
      if (++table_.reading_depth_ > 1 || table_.writing_ || !table_.lock_ || !table_.data_) return;
      if (!whole_view && (table_.reading_ || table_.walk_looked_)) return;
      look(whole_view);
    }
    ~Reading() {
      if (--table_.reading_depth_ == 0 && table_.reading_ && table_.walks_ == 0) table_.end_reading();
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    // The outermost scope's look at the lock file (see the constructor's body).
    void look(bool whole_view);
    ParadoxTable& table_;
  };
  // Runs one step of a cursor inside a Reading scope; the outermost step
  // starts again, on the files as they are now, when it met a StaleRead.
  template <typename Step>
  auto reading(Step step) -> decltype(step()) {
    for (int attempt = 1;; ++attempt) {
      Reading scope(*this);
      try {
        return step();
      } catch (const StaleRead&) {
        if (reading_depth_ > 1 || attempt >= 50) throw;
      }
    }
  }

  // Called before a change, outside any Reading scope where possible: takes
  // the writer lock (kept until the save) and catches up with other saves.
  // Throws base::DbError (DBIERR_LOCKED) when another process keeps it.
  void begin_change();
  // Lets go of the writer lock when no change waits to be saved and no
  // statement holds it.
  void release_if_clean();
  void hold_writer_lock() override;
  void release_writer_lock() override;
  // An outer Reading scope that takes the reader lock at once and keeps it
  // to its end, so that the steps inside need neither the lock nor a look at
  // the change counter. Views nest.
  void begin_view() override;
  void end_view() override;
  void begin_walk() override { ++walks_; }
  void end_walk() override;
  // How often the files were read again after another process's save.
  uint64_t reloads() const { return reloads_; }
  // A table any of whose files was found damaged while it was read takes no change.
  void refuse_if_damaged() const;

 private:
  struct Secondary {
    IndexDef def;
    std::vector<int> fields;  // data field numbers of the index fields
    std::unique_ptr<paradox::RecordFile> file;
  };
  ParadoxTable() = default;
  void load_secondaries(const std::string& directory, const std::string& stem, const std::vector<std::string>& listed);
  void fill_autoincrement(paradox::Bytes& record);
  paradox::Slot locate(const paradox::Bytes& record, const paradox::Slot& where);
  void repoint_hints(const std::vector<paradox::Bytes>& moved, uint32_t block);
  std::vector<paradox::RecordFile*> files();
  void catch_up();
  void recover();
  void reload_files();
  void release_writer();
  // Whether any of the table's files holds changes not yet written.
  bool any_dirty() const;
  void write_files(const std::vector<paradox::RecordFile*>& dirty);
  // Replays the journal of a save whose undo failed, before anything else
  // is written; throws when it still cannot be replayed.
  void finish_undo();
  void hold_reader_lock();
  // At the end of a read: lets go of the reader lock, or keeps it while a
  // OneReadLockPerTable scope is alive (see database.h).
  void end_reading();
  friend class OneReadLockPerTable;
  friend void before_lock_wait();
  // Takes the reader lock exclusively, after the readers waiting for it.
  void shut_out_readers(const std::string& what);
  void before_disk_read();
  struct Guard : paradox::DiskReadGuard {
    ParadoxTable* table = nullptr;
    void before_disk_read() override { table->before_disk_read(); }
  };

  std::string name_;
  std::shared_ptr<TableSchema> schema_;
  std::unique_ptr<paradox::RecordFile> data_;
  std::vector<Secondary> secondaries_;
  uint64_t generation_ = 0;
  std::string journal_path_;
  std::unique_ptr<LockFile> lock_;
  uint64_t seen_counter_ = 0;  // the lock file's change counter the files were read at
  int reading_depth_ = 0;
  bool reading_ = false;  // holds the reader lock shared
  bool writing_ = false;  // holds the writer lock
  // A save failed and so did its undo: the files are half written and the
  // journal that puts them back is still hot. No new journal may replace it.
  bool undo_pending_ = false;
  Guard guard_;
  uint64_t reloads_ = 0;
  int writer_holds_ = 0;  // statements that keep the writer lock (Table::Change)
  int views_ = 0;
  int walks_ = 0;  // open walks: a reader lock taken by a step is kept to their end
  bool walk_looked_ = false;  // the open walks' first step found the files as read
  bool kept_reader_ = false;  // listed by the thread's OneReadLockPerTable scope
  // The record first_field_key() encodes a key's value in (no new record per search).
  mutable std::optional<Record> key_record_;
  std::vector<paradox::Bytes> buffers_;  // see take_buffer()
  std::unique_ptr<Reading> view_;  // the outermost view's scope (last: it uses the lock)
};

}  // namespace engine
