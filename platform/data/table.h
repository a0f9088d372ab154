#pragma once
// A table data set: the rows of one Paradox table of a database alias.
//
// Settings:
//   database_name   the alias ("ZENTRA09"); only while closed
//   table_name      with or without ".db", any case; only while closed
//                   (base::DbError when open)
//   index_name      a secondary index by name (any case), "" for the primary
//                   key; may change while open: rows then show in the new
//                   order and the current row stays current
//   filter/filtered an expression over field names (see filter.h); only the
//                   rows for which it holds are visible, counted and reachable
//   master_source / master_fields
//                   with both set, only rows whose first field of the current
//                   index equals the master's field master_fields (e.g. "ID")
//                   in the master's current row are visible; the set follows
//                   the master whenever its current row changes; a new row
//                   gets the master's value before on_new_record runs. Only
//                   the matching rows are read (a range on the index).
//   save_each_write each insert, update and removal is saved to the table's
//                   files (engine::DbiSaveChanges) before the row counts as
//                   written. A save that fails throws base::DbError with the
//                   engine's code; the engine has then dropped the change, so
//                   the row stays pending, as after any failed write, and the
//                   user's edit can be posted again (a removal: the row stays).
//
// Settings survive closing and opening. The engine cursor is there for the
// engine's save-changes call (engine::DbiSaveChanges) while the table is open.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/filter.h"

namespace engine {
class Cursor;
class Database;
class Table;
}  // namespace engine

namespace data {

class DataSource;
class Field;

class Table : public DataSet {
 public:
  explicit Table(base::Component* owner = nullptr, const std::string& name = {});
  ~Table() override;

  const std::string& database_name() const { return database_name_; }
  void set_database_name(const std::string& alias);
  const std::string& table_name() const { return table_name_; }
  void set_table_name(const std::string& name);

  const std::string& index_name() const { return index_name_; }
  void set_index_name(const std::string& name);

  const std::string& filter() const { return filter_text_; }
  void set_filter(const std::string& expression);  // a bad expression fails when applied
  bool filtered() const { return filtered_; }
  void set_filtered(bool on);

  DataSource* master_source() const;
  void set_master_source(DataSource* source);
  const std::string& master_fields() const { return master_fields_; }
  void set_master_fields(const std::string& fields);

  bool save_each_write() const { return save_each_write_; }
  void set_save_each_write(bool on) { save_each_write_ = on; }

  // Search by key: the first visible row whose first field of the current
  // index equals key becomes current (set-key state in between, then browse).
  // False without a match; the current row then stays current.
  bool find_key(const engine::Value& key);

  // The open engine cursor, nullptr while closed.
  engine::Cursor* cursor() const { return cursor_.get(); }

 protected:
  std::shared_ptr<const engine::TableSchema> do_open() override;
  void do_close() override;
  bool do_first() override;
  bool do_last() override;
  bool do_next() override;
  bool do_prior() override;
  bool do_on_row() const override;
  const engine::Record& do_current() const override;
  std::string do_bookmark() const override;
  bool do_go_to(const std::string& bookmark) override;
  std::vector<std::string> do_visible_bookmarks() override;
  int64_t do_quick_count() override;
  void do_insert(const engine::Record& row) override;
  void do_update(const engine::Record& row) override;
  void do_remove() override;
  void do_reread() override;
  bool do_rows_unchanged() override;
  bool do_resync() override;
  void fill_new_row(engine::Record& row) override;
  void begin_walk() override;
  void end_walk() override;

 private:
  void walk_engine_table();  // begins the engine's walk once the table is open
  class MasterLink;
  friend class MasterLink;
  void master_moved();
  bool link_outdated() const;          // the master now asks for other rows than applied
  bool link_in_force() const;          // master set, open, and master_fields given
  void apply_link();                   // range or blocking from the master's current row
  int index_column() const;            // column of the current index's first field, -1 if none
  void respell_index(const std::string& name);  // index_name_ = name, the column kept for the same index
  engine::Value master_value() const;  // the master's link field in its current row
  Field* master_field(const DataSet& master) const;  // the master's field master_fields, or DbError
  bool visible_row(const engine::Record& row) const;
  bool visible_here() const;           // the cursor stands on a visible row
  bool skip_forward();                 // from the cursor's row to the next visible one
  bool skip_backward();
  void find_nearest();                 // after a write: the written row, or the next, or the previous
  void compile_filter();
  // The cursor may have left the first visible row.
  void forget_first() { at_first_ = false; }
  void remember_first(uint64_t change_count);
  bool still_at_first() const;  // at the first visible row, the table unchanged since
  bool same_rows_as_first() const;  // index, range and filter as when first_ was found
  std::string bookmark_before_write() const;   // with save_each_write: where the cursor stands
  void save_write(const std::string& here);    // with save_each_write: the change to the files, or DbError

  std::string database_name_;
  std::string table_name_;
  std::string index_name_;
  std::string filter_text_;
  bool filtered_ = false;
  bool save_each_write_ = false;
  std::string master_fields_;
  std::unique_ptr<MasterLink> master_link_;
  // master_field() as found for the master's fields as bound then
  // (DataSet::field_binding) under that name.
  mutable Field* master_field_ = nullptr;
  mutable uint64_t master_field_binding_ = 0;
  mutable std::string master_field_name_;
  Filter filter_;
  bool filter_ready_ = false;   // filter_ compiled for the open table
  std::string compiled_text_;   // the text filter_ was compiled from
  std::shared_ptr<const engine::TableSchema> compiled_schema_;  // the fields it was compiled for
  bool link_applied_ = false;   // the rows are restricted to link_value_
  int link_column_ = -1;        // detail column compared with link_value_
  bool link_blocks_all_ = false;  // the master has no current row: nothing visible
  engine::Value link_value_;
  bool positioned_ = false;     // the cursor stands on a visible row
  std::shared_ptr<engine::Database> database_;
  std::shared_ptr<engine::Table> table_;
  std::unique_ptr<engine::Cursor> cursor_;
  std::vector<engine::FieldPlace> places_;  // where each field lies in a row of the open table
  std::shared_ptr<const engine::TableSchema> places_schema_;  // the fields places_ was made for
  // index_column() of the index of that name over those fields.
  mutable int index_column_ = -1;
  mutable std::string index_column_name_;
  mutable std::shared_ptr<const engine::TableSchema> index_column_schema_;
  // The first visible row as last found after stepping over hidden rows,
  // with what it depends on; kept across closing and opening while the
  // engine table stays open (engine::KeepTablesOpen) and its change count
  // stands still.
  struct FirstRow {
    std::weak_ptr<engine::Table> table;
    uint64_t count = 0;  // engine::Table::change_count() when found
    std::string index;
    bool filtered = false;
    std::string filter;
    bool link_applied = false;
    int link_column = -1;
    engine::Value link_value;
    std::string bookmark;  // empty: nothing kept
  };
  FirstRow first_;
  bool at_first_ = false;  // the cursor stands on the first visible row, as found by do_first()
  uint64_t at_first_count_ = 0;  // engine::Table::change_count() then (0: cannot tell)
  int walks_ = 0;             // open walks (DataSet::Walk)
  bool engine_walk_ = false;  // table_ has a walk begun for them
};

}  // namespace data
