#pragma once
// An open table, shared by the cursors that walk it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/schema.h"

namespace engine {

class Cursor;

class Table {
 public:
  virtual ~Table() = default;
  virtual const std::string& name() const = 0;  // file name as found on disk, e.g. "Verliezen.db"
  virtual std::shared_ptr<const TableSchema> schema() const = 0;

  // A cursor in the order of the named secondary index (matched without regard
  // to case), or of the primary key (physical order for a table without key)
  // when the name is empty. Throws base::DbError for an unknown index.
  virtual std::unique_ptr<Cursor> open_cursor(const std::string& index_name = "") = 0;

  // A statement that changes the table takes the table's writer lock before
  // it reads the rows it will change, so that no other process saves between
  // its read and its write: statements of several processes then come out as
  // if they ran one after the other. The lock is kept, also over saves and
  // closing cursors, until the last hold ends and nothing waits to be saved.
  // Throws base::DbError (DBIERR_LOCKED) when another process keeps it.
  virtual void hold_writer_lock() {}
  virtual void release_writer_lock() {}

  // One view of the table for a walk of many steps (a statement, a refresh, a
  // view opening, a check): the steps of every cursor of the table in between
  // read the table as it was when the view began, with the lock file taken
  // once for the whole walk instead of once per step. Another process's save
  // waits for the view to end, so a view is kept for one walk only.
  virtual void begin_view() {}
  virtual void end_view() {}

  // Whether the table's file is still where it was opened: false once
  // another program has deleted it, or replaced it under its name, while
  // this process keeps it open. Answered through the open file, without
  // looking its name up again.
  virtual bool file_still_there() { return true; }

  // The steps of one short operation that mostly finds its blocks in the
  // cache (a data set's opening, a reread, a search): each step still reads
  // the table as it is at that step, but once one of them had to take the
  // lock file to read from the files, the lock is kept for the steps after
  // it until the walk ends, instead of being taken and let go again per
  // step. A walk whose blocks all come from the cache takes no lock at all.
  // Like a view, it waits for no writer lock while it holds the lock.
  virtual void begin_walk() {}
  virtual void end_walk() {}

  // A number that moves on whenever the table's rows may have changed: a
  // change through any of its cursors, or another process's save read in.
  // Asking looks at other processes' saves as a step does (once per walk).
  // 0: the table cannot tell, so what was found in it cannot be kept.
  virtual uint64_t change_count() { return 0; }

  class Change {
   public:
    explicit Change(Table& table) : table_(table) { table_.hold_writer_lock(); }
    ~Change() { table_.release_writer_lock(); }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

   private:
    Table& table_;
  };
  class View {
   public:
    explicit View(Table& table) : table_(table) { table_.begin_view(); }
    ~View() { table_.end_view(); }
    View(const View&) = delete;
    View& operator=(const View&) = delete;

   private:
    Table& table_;
  };
};

}  // namespace engine
