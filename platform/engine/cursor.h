#pragma once
// A cursor walks one table's records in the order of one index and may be
// restricted to the records whose first index field equals a value (a range).
// Walking a range touches blocks in proportion to the log of the table and the
// records in the range, not to the table.
//
// Changes made through a cursor are buffered until save_changes() (the
// engine's DbiSaveChanges) or until the cursor closes; other cursors of the
// same process see them at once. Alpha keys compare by their bytes (the
// "ascii" sort order), case-insensitive indexes after folding Windows-1252
// letters to upper case.
#include <cstdint>
#include <string>

#include "platform/engine/record.h"
#include "platform/engine/value.h"

namespace engine {

class Cursor {
 public:
  virtual ~Cursor() = default;

  virtual const TableSchema& schema() const = 0;
  virtual std::shared_ptr<const TableSchema> schema_ptr() const = 0;

  // Switches to another index (empty: primary order). The current record stays
  // current where it exists. Clears the range.
  virtual void set_index(const std::string& index_name) = 0;
  virtual const std::string& index_name() const = 0;

  // Restricts the walk to the records whose first field of the current index
  // equals key, and moves to the first of them (no current record when there
  // is none). clear_range() lifts it and keeps the current record.
  virtual void set_range(const Value& key) = 0;
  virtual void clear_range() = 0;

  // Positioning. Each returns false (and leaves the cursor where it was when
  // there is nothing to move to) when there is no such record.
  virtual bool first() = 0;
  virtual bool last() = 0;
  virtual bool next() = 0;
  virtual bool prior() = 0;
  // The first record (within the range) whose first index field equals key.
  // Without a match returns false and the current record stays current.
  virtual bool seek(const Value& key) = 0;
  virtual bool on_record() const = 0;

  virtual Record record() const = 0;  // copy of the current record
  // The current record, lent instead of copied: valid until the cursor
  // moves, changes a record or closes (the next step reuses it), so read its
  // fields and keep nothing of it. A walk that only reads takes this. The
  // default lends a copy made by record(); a cursor that holds the record
  // itself lends that.
  virtual const Record& current_record() const {
    lent_ = record();
    return lent_;
  }
  // An opaque identity of the current record that survives other changes.
  virtual std::string bookmark() const = 0;
  virtual bool go_to(const std::string& bookmark) = 0;

  // Record count within the range (or of the whole table).
  virtual uint64_t count() = 0;

  // Insert positions the cursor on the new record (also when it lies outside
  // the range). Autoincrement fields left empty get the next number. Key
  // violations throw base::DbError with code DBIERR_KEYVIOL and change nothing.
  virtual void insert(const Record& record) = 0;
  // Replaces the current record; the cursor stays on it in its new place.
  virtual void update(const Record& record) = 0;
  // Removes the current record and moves to the next one (in the range), or
  // to the one before when it was the last; no current record when none is left.
  virtual void remove() = 0;

  // The engine's DbiSaveChanges: writes the buffered changes of this cursor's
  // table (made through any of its cursors) to the table files, whole blocks
  // at a time. Returns 0 on success, an engine error code otherwise.
  virtual int save_changes() = 0;
  // What the last save_changes() that failed said: the table and the step
  // that failed ("Verliezen.db: cannot write block 3 (disk full)").
  virtual std::string last_save_error() const { return {}; }

 private:
  mutable Record lent_;  // what the default current_record() lends
};

}  // namespace engine
