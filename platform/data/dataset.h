#pragma once
// A data set: rows of a table or of a query result, one of them current, with
// at most one pending row being edited or inserted.
//
// Operations and the events they run, in order (state changes in brackets;
// every state change is also reported to the data sources, see data_source.h):
//
//   open     before_open [opening] [browse] after_open after_scroll;
//            the first visible row is current. Open when open: nothing.
//   close    before_close [inactive] after_close; a pending row is dropped
//            unwritten. Close when closed: nothing.
//   append   settle (below), before_insert, a blank row [insert], master
//            fields filled, on_new_record, after_insert. The row is not
//            modified yet: values set by on_new_record and the master link do
//            not count as a change.
//   edit     in edit/insert state: nothing. With no visible row: as append.
//            Otherwise before_edit [edit] after_edit.
//   post     links write their edits (update_record), before_post, the row
//            is written [browse] after_post. Not editing: base::DbError.
//            A failed write leaves the row pending and the state unchanged.
//   cancel   in edit/insert state: before_cancel, row dropped [browse]
//            after_cancel. Otherwise nothing.
//   remove   (delete) in insert state: as cancel. No visible row: DbError.
//            Otherwise before_delete before_scroll, the row removed [browse]
//            after_delete after_scroll; the next row (else the previous)
//            becomes current. A pending edit of that row is dropped.
//   refresh  settle, then the rows are read again; the current row stays
//            current where it still exists, else the nearest row after it
//            (else the one before); then after_refresh. Closed: DbError.
//   find_key (tables) settle, [set-key] [browse], before_scroll, and on a
//            match after_scroll.
//   navigation (first, last, next, prior, move_by, set_rec_no, go_to):
//            settle, before_scroll, move, after_scroll.
//
// "Settle" a pending row: links write their edits; then a modified row is
// posted (with its events) and an unmodified one cancelled.
//
// Event handlers may throw; the exception ends the operation and reaches its
// caller. A data set is not copied; controls hold pointers to it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/component.h"
#include "platform/data/dataset_state.h"
#include "platform/engine/record.h"
#include "platform/engine/schema.h"
#include "platform/engine/value.h"

namespace data {

class DataSource;
class Field;

class DataSet : public base::Component {
 public:
  using Event = std::function<void(DataSet&)>;

  explicit DataSet(base::Component* owner = nullptr, const std::string& name = {});
  ~DataSet() override;

  // --- state ---
  DataSetState state() const { return state_; }
  bool active() const { return state_ != DataSetState::Inactive; }
  void set_active(bool on) { on ? open() : close(); }
  bool modified() const { return modified_; }  // the pending row has a changed field

  void open();
  void close();

  // --- rows ---
  bool is_empty();             // no visible row
  bool eof() const { return eof_; }  // a move went past the last row (or empty)
  bool bof() const { return bof_; }  // a move went before the first row (or empty)
  int record_count();          // visible stored rows; 0 when closed
  // Position of the current row among the visible rows, from 1; 0 when there
  // is none. While a new row is pending it is record_count() + 1: the new row
  // stands after the last stored one.
  int rec_no();
  void set_rec_no(int rec_no);  // clamped to the visible rows

  void first();
  void last();
  void next();
  void prior();
  // Moves by distance rows (negative: backwards); returns the rows moved.
  int move_by(int distance);

  // An identity of the current row that survives other changes; "" when none.
  std::string bookmark();
  bool go_to(const std::string& bookmark);  // false: row gone, nothing moved

  // The visible row at position rec_no (from 1), read without moving the
  // current row; for grids drawing rows around the current one. At the
  // current position this is the active row (the pending one while editing).
  engine::Record row_at(int rec_no);

  // --- editing ---
  void append();
  void insert() { append(); }  // new rows always go after the last one
  void edit();
  void post();
  void cancel();
  void remove();
  void refresh();
  // Settles a pending row (see above); nothing in browse state.
  void check_browse_mode();
  virtual bool can_modify() const { return true; }

  // --- the controls ---
  // Between disable_controls() and the matching enable_controls() (pairs
  // nest) the data sources and their controls are told nothing of changes,
  // moves or state; the last enable_controls() tells them once: the state
  // when it differs from the one at the first disable, and that every row
  // may have changed. Links are still asked to write their edits before a
  // row is posted. For a run of steps whose rows in between no control needs
  // to see, such as a table's opening before its filter and link are set:
  // a grid would count and draw rows at every step.
  void disable_controls();
  void enable_controls();
  bool controls_disabled() const { return disabled_controls_ > 0; }

  // --- fields ---
  const std::vector<Field*>& fields() const { return fields_; }
  int field_count() const { return static_cast<int>(fields_.size()); }
  Field* find_field(const std::string& name) const;  // any case; nullptr if none
  Field* field_by_name(const std::string& name) const;  // base::DbError if none
  // Changes whenever the fields that find_field() looks among may change
  // (an opening or closing binds or lets go of them, a field added or
  // removed); never the same for two data sets, so that a field found in
  // one can be kept while this stays the same.
  uint64_t field_binding() const { return field_binding_; }
  // The active row: pending while editing, otherwise current (blank if none).
  const engine::Record& active_row() const;

  // --- events ---
  Event before_open, after_open, before_close, after_close;
  Event before_insert, on_new_record, after_insert;
  Event before_edit, after_edit;
  Event before_post, after_post;
  Event before_cancel, after_cancel;
  Event before_delete, after_delete;
  Event before_scroll, after_scroll;
  Event after_refresh;

 protected:
  // What a concrete data set provides: a walk over its visible rows.
  // Positioning calls return false when there is no such row, leaving the
  // position unchanged.
  virtual std::shared_ptr<const engine::TableSchema> do_open() = 0;  // throws on failure
  virtual void do_close() = 0;
  virtual bool do_first() = 0;
  virtual bool do_last() = 0;
  virtual bool do_next() = 0;
  virtual bool do_prior() = 0;
  virtual bool do_on_row() const = 0;
  // The current row, lent: valid until the next positioning call or change;
  // callers copy what they keep (a copy into a row of the same table reuses
  // its buffer).
  virtual const engine::Record& do_current() const = 0;
  virtual std::string do_bookmark() const = 0;
  virtual bool do_go_to(const std::string& bookmark) = 0;
  virtual std::vector<std::string> do_visible_bookmarks() = 0;  // all visible rows, in order
  // The number of visible rows when the walk knows it without visiting
  // them; -1 otherwise.
  virtual int64_t do_quick_count() { return -1; }
  virtual void do_insert(const engine::Record& row) = 0;  // positions on the new row
  virtual void do_update(const engine::Record& row) = 0;
  virtual void do_remove() = 0;
  virtual void do_reread() {}
  // True when a reread would find the current row where it stands and the
  // same rows around it (nothing changed since the walk placed it there);
  // false when the walk cannot tell.
  virtual bool do_rows_unchanged() { return false; }
  // After a refresh found the current row gone: the row to make current
  // instead (the nearest after it where the walk can tell). False: none.
  virtual bool do_resync() { return do_first(); }
  // Fills a new row's master fields (tables under a master link).
  virtual void fill_new_row(engine::Record& row) {}
  // The engine steps of one operation (an opening, a reread, a search) make
  // one walk of the table: the lock file taken by one step is kept for the
  // next (see engine::Table::begin_walk). No events run inside a walk.
  virtual void begin_walk() {}
  virtual void end_walk() {}
  class Walk {
   public:
    explicit Walk(DataSet& data_set) : data_set_(data_set) { data_set_.begin_walk(); }
    ~Walk() { end(); }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    // Ends the walk before the scope does (before the handlers run).
    void end() {
      if (open_) data_set_.end_walk();
      open_ = false;
    }

   private:
    DataSet& data_set_;
    bool open_ = true;
  };

  // For derived data sets whose visible rows change under the current row
  // (filter, index, master moved). Both settle a pending row first, then run
  // change (may be null). reset_rows makes the first visible row current;
  // reread_rows keeps the current row where it is still visible. Closed: only
  // change runs.
  void reset_rows(const std::function<void()>& change);
  void reread_rows(const std::function<void()>& change);
  // The derived data set placed its cursor on a visible row itself (a
  // search): that row becomes current and the controls are told.
  void row_placed();
  // Derived destructors call this: releases the rows without any event.
  void close_for_destruction();
  void ensure_closed(const char* what) const;  // DbError naming the setting
  void check_active() const;                   // DbError when closed
  void set_state(DataSetState s);
  void run(const Event& e) { if (e) e(*this); }
  std::shared_ptr<const engine::TableSchema> schema() const { return schema_; }
  std::string display_name() const;  // for messages

 private:
  friend class Field;
  friend class DataSource;
  void set_field_value(Field& field, const engine::Value& v);
  void attach_source(DataSource* s);
  void detach_source(DataSource* s);
  void attach_field(Field* f);
  void detach_field(Field* f);
  void bind_fields();
  void unbind_fields();
  void check_can_modify() const;
  void post_pending();  // post without asking the links again
  void read_current();  // current_ from the walk
  void invalidate_positions() { visible_valid_ = false; }
  const std::vector<std::string>& visible();
  void begin_move();  // settle, before_scroll
  void end_move();    // read the row, tell the controls, after_scroll
  void announce_move();  // tell the controls, after_scroll
  bool hold_back();  // controls disabled: note the missed change, true
  void notify_changed();
  void notify_scrolled();
  void notify_record_changed(Field* f);
  void notify_update_record();

  DataSetState state_ = DataSetState::Inactive;
  std::shared_ptr<const engine::TableSchema> schema_;
  engine::Record current_;  // copy of the current row (blank when none)
  engine::Record pending_;  // the row being edited or inserted
  bool has_current_ = false;
  bool modified_ = false;
  bool eof_ = true, bof_ = true;
  std::vector<std::string> visible_;  // bookmarks of the visible rows, built on demand
  bool visible_valid_ = false;
  void new_field_binding();
  uint64_t field_binding_ = 0;
  std::vector<Field*> fields_;                 // what fields() returns
  std::vector<Field*> persistent_;             // given before opening
  std::vector<std::unique_ptr<Field>> made_;   // made at open when none were given
  // The column of each persistent field in bound_schema_, as last bound.
  std::shared_ptr<const engine::TableSchema> bound_schema_;
  std::vector<int> bound_columns_;
  std::vector<DataSource*> sources_;
  int disabled_controls_ = 0;
  DataSetState state_at_disable_ = DataSetState::Inactive;
  bool held_back_ = false;  // the controls missed a change while disabled
};

// Disables a data set's controls (see DataSet::disable_controls) until
// end(), which tells them what they missed and passes on what they throw.
// A scope left without end() (by an exception) enables them on the way out
// and keeps what they throw then to itself: the first failure is the one
// that counts.
class ControlsDisabled {
 public:
  explicit ControlsDisabled(DataSet& dataset) : dataset_(dataset) { dataset_.disable_controls(); }
  ~ControlsDisabled() {
    try {
      end();
    } catch (...) {
    }
  }
  void end() {
    if (ended_) return;
    ended_ = true;
    dataset_.enable_controls();
  }
  ControlsDisabled(const ControlsDisabled&) = delete;
  ControlsDisabled& operator=(const ControlsDisabled&) = delete;

 private:
  DataSet& dataset_;
  bool ended_ = false;
};

}  // namespace data
