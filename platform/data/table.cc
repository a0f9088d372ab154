#include "platform/data/table.h"

#include "platform/base/errors.h"
#include "platform/data/data_link.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/row_fields.h"
#include "platform/data/session.h"
#include "platform/data/value_convert.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/dbi.h"
#include "platform/engine/table.h"

namespace data {

using engine::Record;
using engine::Value;

// Follows the master data set: any move, change of its rows, opening or
// closing may change which rows of this table are visible.
class Table::MasterLink : public DataLink {
 public:
  explicit MasterLink(Table& table) : table_(table) {}
  void active_changed() override { table_.master_moved(); }
  void dataset_changed() override { table_.master_moved(); }
  void dataset_scrolled() override { table_.master_moved(); }

 private:
  Table& table_;
};

Table::Table(base::Component* owner, const std::string& name)
    : DataSet(owner, name), master_link_(std::make_unique<MasterLink>(*this)) {}

Table::~Table() { close_for_destruction(); }

// --- settings --------------------------------------------------------------

void Table::set_database_name(const std::string& alias) {
  if (alias == database_name_) return;
  ensure_closed("DatabaseName");
  database_name_ = alias;
}

void Table::set_table_name(const std::string& name) {
  if (name == table_name_) return;
  ensure_closed("TableName");
  table_name_ = name;
}

void Table::set_index_name(const std::string& name) {
  if (!cursor_) {
    respell_index(name);
    return;
  }
  // The same index again (as each opening links its tables anew): the rows
  // and the current row stay as they are, and no control needs telling.
  if ((name == index_name_ || base::same_name(name, index_name_)) && !link_outdated()) {
    check_browse_mode();
    respell_index(name);
    return;
  }
  reread_rows([&] {
    forget_first();
    cursor_->set_index(name);
    index_name_ = name;
    apply_link();
  });
}

void Table::set_filter(const std::string& expression) {
  // The filter in force again (as each opening sets it): the rows stay as
  // they are.
  if (expression == filter_text_ && (!filtered_ || (filter_ready_ && expression == compiled_text_))) return;
  filter_text_ = expression;
  if (cursor_ && filtered_) reset_rows([this] { compile_filter(); });
}

void Table::set_filtered(bool on) {
  if (on == filtered_) return;
  filtered_ = on;
  if (!cursor_) return;
  reset_rows([this] {
    if (filtered_) compile_filter();
    else filter_ready_ = false;
  });
}

// The same text over the same fields (an opening of a table kept open in
// the call) keeps the filter compiled before.
void Table::compile_filter() {
  std::shared_ptr<const engine::TableSchema> schema = cursor_->schema_ptr();
  if (compiled_schema_ != schema || compiled_text_ != filter_text_) {
    compiled_schema_.reset();
    filter_ = Filter::compile(filter_text_, *schema);
    compiled_text_ = filter_text_;
    compiled_schema_ = std::move(schema);
  }
  filter_ready_ = true;
}

DataSource* Table::master_source() const { return master_link_->data_source(); }

void Table::set_master_source(DataSource* source) {
  if (source && source->dataset() == this)
    throw base::DbError(display_name() + " kan niet zijn eigen hoofdtabel zijn");
  master_link_->set_data_source(source);
  master_moved();
}

void Table::set_master_fields(const std::string& fields) {
  master_fields_ = fields;
  master_moved();
}

// --- master link -----------------------------------------------------------

bool Table::link_in_force() const {
  DataSet* master = master_link_->dataset();
  return master && master->active() && master->state() != DataSetState::Opening && !master_fields_.empty();
}

Value Table::master_value() const {
  DataSet* master = master_link_->dataset();
  Field* f = master_field(*master);
  if (master->is_empty()) return Value();
  return f->value();
}

// Found by name once for as long as the master keeps the same fields bound:
// every opening, link setting and refresh asks for it.
Field* Table::master_field(const DataSet& master) const {
  const uint64_t binding = master.field_binding();
  if (master_field_ && master_field_binding_ == binding && master_field_name_ == master_fields_) return master_field_;
  master_field_ = nullptr;
  Field* f = master.field_by_name(master_fields_);
  master_field_ = f;
  master_field_binding_ = binding;
  master_field_name_ = master_fields_;
  return f;
}

// The name of the index in force given again, perhaps in another spelling
// (the totals row is looked for under "INDEX_Totalen", the link sets
// "Index_Totalen"): its column stays known.
void Table::respell_index(const std::string& name) {
  if (name != index_name_ && index_column_name_ == index_name_ && base::same_name(name, index_name_))
    index_column_name_ = name;
  index_name_ = name;
}

// Worked out once for each index of the open table: every opening and
// search asks for it.
int Table::index_column() const {
  const std::shared_ptr<const engine::TableSchema> schema = cursor_->schema_ptr();
  if (schema == index_column_schema_ && index_name_ == index_column_name_) return index_column_;
  const engine::TableSchema& s = *schema;
  int col = -1;
  if (index_name_.empty()) {
    col = s.key_fields > 0 ? 0 : -1;
  } else {
    for (const engine::IndexDef& ix : s.indexes)
      if (base::same_name(ix.name, index_name_) && !ix.fields.empty()) {
        col = s.field_index(ix.fields[0]);
        break;
      }
  }
  index_column_ = col;
  index_column_name_ = index_name_;
  index_column_schema_ = schema;
  return col;
}

void Table::apply_link() {
  link_applied_ = false;
  link_blocks_all_ = false;
  link_column_ = -1;
  link_value_ = Value();
  forget_first();
  if (!cursor_) return;
  cursor_->clear_range();
  if (!link_in_force()) return;
  const engine::TableSchema& s = cursor_->schema();
  Value mv = master_value();
  int ix = index_column();
  int col = ix >= 0 ? ix : s.field_index(master_fields_);
  if (col < 0)
    throw base::DbError(display_name() + ": geen veld om te koppelen aan '" + master_fields_ + "'");
  link_applied_ = true;
  link_column_ = col;
  if (mv.is_null()) {
    link_blocks_all_ = true;
    return;
  }
  link_value_ = to_field_value(mv, s.fields[col].type, s.fields[col].name);
  if (col == ix) cursor_->set_range(link_value_);
}

bool Table::link_outdated() const {
  bool in_force = link_in_force();
  if (in_force != link_applied_) return true;
  if (!in_force) return false;
  Value mv = master_value();
  if (mv.is_null() || link_blocks_all_) return mv.is_null() != link_blocks_all_;
  const engine::FieldDef& f = cursor_->schema().fields[link_column_];
  return !(to_field_value(mv, f.type, f.name) == link_value_);
}

void Table::master_moved() {
  if (!cursor_ || state() == DataSetState::Opening) return;
  if (link_outdated()) reset_rows([this] { apply_link(); });
}

// A refresh also catches up with a master that changed without telling
// (its data source went away).
void Table::do_reread() {
  if (link_outdated()) apply_link();
}

// Known only on the first visible row while the table has not changed since
// it was found there, and the master asks for the same rows.
bool Table::do_rows_unchanged() { return still_at_first() && !link_outdated(); }

// The cursor still stands where the lost row was; the engine's next step
// from there is the first row after it.
bool Table::do_resync() {
  forget_first();
  if (cursor_->on_record()) {
    if (cursor_->next() && skip_forward()) return positioned_ = true;
    return do_last();
  }
  return do_first();
}

void Table::fill_new_row(Record& row) {
  if (link_applied_ && !link_blocks_all_) row.set(link_column_, link_value_);
}

// --- search ----------------------------------------------------------------

namespace {
bool whole_number(engine::FieldType t) {
  return t == engine::FieldType::Short || t == engine::FieldType::Long || t == engine::FieldType::AutoInc;
}
}  // namespace

bool Table::find_key(const Value& key) {
  check_active();
  check_browse_mode();
  int col = index_column();
  if (col < 0) throw base::DbError(display_name() + ": geen index om op te zoeken");
  set_state(DataSetState::SetKey);
  set_state(DataSetState::Browse);
  run(before_scroll);
  const engine::FieldDef& f = cursor_->schema().fields[col];
  Value k = to_field_value(key, f.type, f.name);
  bool found = false;
  {
    Walk walk(*this);
    // Under a link on the searched field every visible row holds the link's
    // value: a search for another value finds none, and one for that value
    // finds the first visible row, where the cursor still stands when it has
    // not moved and the table has not changed since do_first() found it (the
    // totals row looked for straight after the opening). Only for whole
    // numbers, which the index orders exactly as they compare; text keys the
    // index may order without regard to case.
    const bool on_link_field = link_applied_ && !link_blocks_all_ && link_column_ == col && whole_number(f.type);
    if (on_link_field && !(k == link_value_)) {
      found = false;
    } else if (on_link_field && still_at_first()) {
      found = true;
    } else {
      // Where the search finds nothing the cursor goes back: to the first
      // visible row found again when it stood there (a search straight
      // after the opening), otherwise by a bookmark taken now.
      const bool from_first = still_at_first();
      std::string here = positioned_ && !from_first ? cursor_->bookmark() : std::string();
      forget_first();
      found = !link_blocks_all_ && cursor_->seek(k);
      while (found && !visible_here()) found = cursor_->next() && cursor_->current_record().get(col) == k;
      if (found) {
        positioned_ = true;
      } else if (from_first) {
        do_first();
      } else if (!here.empty()) {
        cursor_->go_to(here);
      }
    }
  }
  if (found) {
    // Picks the found row up and tells the controls.
    if (link_outdated()) DataSet::reread_rows(nullptr);
    else row_placed();
    run(after_scroll);
  }
  return found;
}

// --- the walk --------------------------------------------------------------

std::shared_ptr<const engine::TableSchema> Table::do_open() {
  if (table_name_.empty()) throw base::DbError(display_name() + ": geen tabelnaam opgegeven");
  database_ = open_database(database_name_);
  table_ = database_->open_table(table_name_);
  walk_engine_table();
  cursor_ = table_->open_cursor(index_name_);
  if (places_schema_ != cursor_->schema_ptr()) {
    places_ = engine::field_places(cursor_->schema());
    places_schema_ = cursor_->schema_ptr();
  }
  positioned_ = false;
  forget_first();
  filter_ready_ = false;
  if (filtered_) compile_filter();
  apply_link();
  return cursor_->schema_ptr();
}

void Table::do_close() {
  cursor_.reset();
  if (engine_walk_) {
    engine_walk_ = false;
    table_->end_walk();
  }
  table_.reset();
  database_.reset();
  filter_ready_ = false;
  positioned_ = false;
  forget_first();
  link_applied_ = false;
  link_blocks_all_ = false;
  link_column_ = -1;
  link_value_ = Value();
}

void Table::begin_walk() {
  ++walks_;
  walk_engine_table();
}

void Table::end_walk() {
  if (walks_ > 0 && --walks_ == 0 && engine_walk_) {
    engine_walk_ = false;
    table_->end_walk();
  }
}

void Table::walk_engine_table() {
  if (walks_ > 0 && table_ && !engine_walk_) {
    table_->begin_walk();
    engine_walk_ = true;
  }
}

bool Table::visible_row(const Record& row) const {
  if (link_applied_) {
    if (link_blocks_all_) return false;
    if (!same_value(read_view(row, places_[link_column_]), view_of(link_value_))) return false;
  }
  if (filtered_ && filter_ready_ && !filter_.matches(row)) return false;
  return true;
}

// A row that another cursor removed cannot be read any more; it counts as
// not visible, so the walk steps over it.
bool Table::visible_here() const {
  if (!cursor_->on_record()) return false;
  try {
    return visible_row(cursor_->current_record());
  } catch (const base::DbError&) {
    return false;
  }
}

// Stepping over hidden rows is one walk: the lock file taken once at most,
// none when the rows come from the cache.
bool Table::skip_forward() {
  if (visible_here()) return true;
  Walk walk(*this);
  for (;;) {
    if (!cursor_->next()) return false;
    if (visible_here()) return true;
  }
}

bool Table::skip_backward() {
  if (visible_here()) return true;
  Walk walk(*this);
  for (;;) {
    if (!cursor_->prior()) return false;
    if (visible_here()) return true;
  }
}

// The first visible row found earlier is found again without the walk to
// it while the table's rows, the index, the range and the filter are the
// same: the cursor already stands there (a first() straight after the
// opening), or goes straight to it when hidden rows lay before it.
bool Table::do_first() {
  if (link_blocks_all_) return positioned_ = false;
  Walk walk(*this);
  const uint64_t count = table_->change_count();
  if (count != 0 && first_.count == count && first_.table.lock() == table_ && same_rows_as_first()) {
    if (at_first_ && positioned_) return true;
    if (cursor_->go_to(first_.bookmark) && visible_here()) {
      at_first_ = true;
      return positioned_ = true;
    }
  }
  forget_first();
  first_ = FirstRow();
  bool skipped = false;
  positioned_ = false;
  if (cursor_->first()) {
    positioned_ = visible_here();
    while (!positioned_ && cursor_->next()) {
      skipped = true;
      positioned_ = visible_here();
    }
  }
  if (positioned_) {
    at_first_ = true;
    at_first_count_ = count;
  }
  // Where the first row is the range's first entry, the walk is as short
  // as going to it by its bookmark, and nothing is kept for it.
  if (positioned_ && skipped && count != 0) remember_first(count);
  return positioned_;
}

bool Table::still_at_first() const {
  return at_first_ && positioned_ && at_first_count_ != 0 && table_->change_count() == at_first_count_;
}

void Table::remember_first(uint64_t count) {
  first_.table = table_;
  first_.count = count;
  first_.index = index_name_;
  first_.filter = filtered_ && filter_ready_ ? compiled_text_ : std::string();
  first_.filtered = filtered_ && filter_ready_;
  first_.link_applied = link_applied_;
  first_.link_column = link_column_;
  first_.link_value = link_value_;
  first_.bookmark = cursor_->bookmark();
}

bool Table::same_rows_as_first() const {
  const bool filtering = filtered_ && filter_ready_;
  return !first_.bookmark.empty() && (first_.index == index_name_ || base::same_name(first_.index, index_name_)) &&
         first_.filtered == filtering && (!filtering || first_.filter == compiled_text_) &&
         first_.link_applied == link_applied_ && first_.link_column == link_column_ &&
         first_.link_value == link_value_;
}

bool Table::do_last() {
  forget_first();
  positioned_ = !link_blocks_all_ && cursor_->last() && skip_backward();
  return positioned_;
}

// A step that finds no visible row goes back to the row it started from.
// Every row it stepped over was hidden, so going back over them the other
// way finds that row again; no bookmark is taken at every step for the
// rare step that finds nothing.
bool Table::do_next() {
  if (!positioned_) return false;
  Walk walk(*this);
  forget_first();
  if (!cursor_->next()) return false;  // the cursor stays where it was
  if (skip_forward()) return true;
  positioned_ = skip_backward();
  return false;
}

bool Table::do_prior() {
  if (!positioned_) return false;
  Walk walk(*this);
  forget_first();
  if (!cursor_->prior()) return false;
  if (skip_backward()) return true;
  positioned_ = skip_forward();
  return false;
}

bool Table::do_on_row() const { return positioned_ && cursor_ && cursor_->on_record(); }

const Record& Table::do_current() const { return cursor_->current_record(); }

std::string Table::do_bookmark() const {
  if (!positioned_) return {};
  try {
    return cursor_->bookmark();
  } catch (const base::DbError&) {
    return {};  // the row went away under this cursor
  }
}

bool Table::do_go_to(const std::string& bookmark) {
  forget_first();
  positioned_ = cursor_->go_to(bookmark) && visible_here();
  return positioned_;
}

// One pass over the range (or the table), without the step-back bookkeeping
// of do_next().
std::vector<std::string> Table::do_visible_bookmarks() {
  std::vector<std::string> out;
  engine::Table::View view(*table_);
  forget_first();
  std::string here = do_bookmark();
  if (!link_blocks_all_ && cursor_->first()) {
    do {
      if (visible_here()) out.push_back(cursor_->bookmark());
    } while (cursor_->next());
  }
  if (!here.empty()) do_go_to(here);
  else positioned_ = false;
  return out;
}

// Without a filter, and with the link (if any) done by a range, the engine
// counts the rows itself.
int64_t Table::do_quick_count() {
  if (filtered_ && filter_ready_) return -1;
  if (link_applied_ && link_blocks_all_) return 0;
  if (link_applied_ && link_column_ != index_column()) return -1;
  return static_cast<int64_t>(cursor_->count());
}

void Table::find_nearest() {
  forget_first();
  positioned_ = false;
  if (!cursor_->on_record()) {
    do_last();
    return;
  }
  if (visible_here()) {
    positioned_ = true;
    return;
  }
  std::string here = cursor_->bookmark();
  if (cursor_->next() && skip_forward()) {
    positioned_ = true;
    return;
  }
  cursor_->go_to(here);
  positioned_ = cursor_->prior() && skip_backward();
}

// With save_each_write: the change the cursor just made goes to the files.
// When that fails the engine has dropped it, and the cursor goes back to the
// row it stood on before (`here`), which is as it was.
void Table::save_write(const std::string& here) {
  if (!save_each_write_) return;
  forget_first();
  const int code = engine::DbiSaveChanges(cursor_.get());
  if (code == engine::DBIERR_NONE) return;
  // Going back reads the table, which a disk that still fails may refuse;
  // the save's error is the one to report.
  bool back = false;
  try {
    back = !here.empty() && do_go_to(here);
  } catch (const base::Exception&) {
  }
  positioned_ = back;
  // The engine's own message names the table and the step that failed.
  const std::string why = cursor_->last_save_error();
  throw base::DbError(why.empty() ? cursor_->schema().table_name + ": changes could not be saved" : why, code);
}

std::string Table::bookmark_before_write() const {
  if (!save_each_write_) return {};
  try {
    return do_bookmark();
  } catch (const base::Exception&) {
    return {};  // the cursor's row is gone (an earlier write that failed)
  }
}

void Table::do_insert(const Record& row) {
  const std::string here = bookmark_before_write();
  cursor_->insert(row);
  save_write(here);
  find_nearest();
}

void Table::do_update(const Record& row) {
  const std::string here = bookmark_before_write();
  cursor_->update(row);
  save_write(here);
  find_nearest();
}

void Table::do_remove() {
  forget_first();
  const std::string here = bookmark_before_write();
  cursor_->remove();
  save_write(here);
  positioned_ = cursor_->on_record() && skip_forward();
  if (!positioned_) do_last();
}

}  // namespace data
