#include "platform/data/dataset.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/still_attached.h"

namespace data {

using engine::Record;
using engine::Value;

namespace {
bool is_open_state(DataSetState s) { return s != DataSetState::Inactive && s != DataSetState::Opening; }
}  // namespace

DataSet::DataSet(base::Component* owner, const std::string& name) : base::Component(owner, name) {
  new_field_binding();
}

void DataSet::new_field_binding() {
  static uint64_t last = 0;
  field_binding_ = ++last;
}

DataSet::~DataSet() {
  // Derived data sets release their cursors in their own destructors (see
  // close_for_destruction). What is left is to let go of whoever points here,
  // without running any handler: their owners may be gone already.
  for (DataSource* s : sources_) s->dataset_ = nullptr;
  for (Field* f : persistent_) {
    f->dataset_ = nullptr;
    f->unbind();
  }
  fields_.clear();
  made_.clear();
}

std::string DataSet::display_name() const { return name().empty() ? std::string("dataset") : name(); }

// --- state -----------------------------------------------------------------

void DataSet::set_state(DataSetState s) {
  if (s == state_) return;
  DataSetState old = state_;
  state_ = s;
  bool active_changed = is_open_state(old) != is_open_state(s);
  bool editing_changed = is_editing(old) != is_editing(s);
  if (controls_disabled()) {
    held_back_ = true;
    return;
  }
  each_still_attached(sources_, [&](DataSource* src) { src->notify_state_changed(active_changed, editing_changed); });
}

void DataSet::close_for_destruction() {
  if (state_ == DataSetState::Inactive) return;
  state_ = DataSetState::Inactive;
  modified_ = false;
  do_close();
}

void DataSet::check_active() const {
  if (!active()) throw base::DbError("Kan deze bewerking niet uitvoeren op een gesloten dataset (" + display_name() + ")");
}

void DataSet::ensure_closed(const char* what) const {
  if (active())
    throw base::DbError(std::string("Kan ") + what + " niet wijzigen terwijl " + display_name() + " open is");
}

void DataSet::open() {
  if (state_ != DataSetState::Inactive) return;
  run(before_open);
  set_state(DataSetState::Opening);
  {
    Walk walk(*this);
    try {
      schema_ = do_open();
      bind_fields();
    } catch (...) {
      unbind_fields();
      try { do_close(); } catch (...) {}
      schema_.reset();
      set_state(DataSetState::Inactive);
      throw;
    }
    modified_ = false;
    invalidate_positions();
    bool ok = do_first();
    read_current();
    bof_ = true;
    eof_ = !ok;
  }
  set_state(DataSetState::Browse);
  notify_changed();
  run(after_open);
  run(after_scroll);
}

void DataSet::close() {
  if (state_ == DataSetState::Inactive) return;
  run(before_close);
  modified_ = false;
  pending_ = Record();
  set_state(DataSetState::Inactive);
  do_close();
  unbind_fields();
  has_current_ = false;
  current_ = Record();
  eof_ = bof_ = true;
  invalidate_positions();
  run(after_close);
}

// --- rows ------------------------------------------------------------------

void DataSet::read_current() {
  has_current_ = do_on_row();
  if (has_current_) {
    current_ = do_current();
  } else {
    current_ = Record::blank(schema_);
  }
}

const std::vector<std::string>& DataSet::visible() {
  if (!visible_valid_) {
    visible_ = do_visible_bookmarks();
    visible_valid_ = true;
  }
  return visible_;
}

bool DataSet::is_empty() { return !active() || (!has_current_ && state_ != DataSetState::Insert); }

int DataSet::record_count() {
  if (!active()) return 0;
  if (!visible_valid_) {
    int64_t n = do_quick_count();
    if (n >= 0) return static_cast<int>(n);
  }
  return static_cast<int>(visible().size());
}

int DataSet::rec_no() {
  if (!active()) return 0;
  if (state_ == DataSetState::Insert) return record_count() + 1;
  if (!has_current_) return 0;
  std::string bm = do_bookmark();
  const auto& rows = visible();
  auto it = std::find(rows.begin(), rows.end(), bm);
  return it == rows.end() ? 0 : static_cast<int>(it - rows.begin()) + 1;
}

void DataSet::begin_move() {
  check_active();
  check_browse_mode();
  run(before_scroll);
}

void DataSet::end_move() {
  read_current();
  announce_move();
}

void DataSet::announce_move() {
  notify_scrolled();
  run(after_scroll);
}

// A move and the reading of the row it lands on are one walk: the engine
// looks at other programs' saves once for both, not at every step and read.
void DataSet::first() {
  begin_move();
  {
    Walk walk(*this);
    bool ok = do_first();
    bof_ = true;
    eof_ = !ok;
    read_current();
  }
  announce_move();
}

void DataSet::last() {
  begin_move();
  {
    Walk walk(*this);
    bool ok = do_last();
    eof_ = true;
    bof_ = !ok;
    read_current();
  }
  announce_move();
}

void DataSet::next() { move_by(1); }
void DataSet::prior() { move_by(-1); }

int DataSet::move_by(int distance) {
  begin_move();
  int moved = 0;
  Walk walk(*this);
  if (!has_current_) {
    eof_ = bof_ = true;
  } else if (distance > 0) {
    bof_ = false;
    eof_ = false;
    while (moved < distance && do_next()) ++moved;
    if (moved < distance) eof_ = true;
  } else if (distance < 0) {
    bof_ = false;
    eof_ = false;
    while (moved < -distance && do_prior()) ++moved;
    if (moved < -distance) bof_ = true;
    moved = -moved;
  }
  read_current();
  walk.end();
  announce_move();
  return moved;
}

void DataSet::set_rec_no(int n) {
  check_active();
  check_browse_mode();
  const auto& rows = visible();
  if (rows.empty()) return;
  n = std::clamp(n, 1, static_cast<int>(rows.size()));
  std::string target = rows[n - 1];
  run(before_scroll);
  do_go_to(target);
  bof_ = eof_ = false;
  end_move();
}

std::string DataSet::bookmark() {
  if (!active() || !has_current_) return {};
  return do_bookmark();
}

bool DataSet::go_to(const std::string& bookmark) {
  check_active();
  check_browse_mode();
  if (bookmark.empty()) return false;
  std::string here = has_current_ ? do_bookmark() : std::string();
  run(before_scroll);
  if (!do_go_to(bookmark)) {
    if (!here.empty()) do_go_to(here);
    return false;
  }
  bof_ = eof_ = false;
  end_move();
  return true;
}

Record DataSet::row_at(int n) {
  if (!active()) return Record();
  if (is_editing(state_) && n == rec_no()) return pending_;
  const auto& rows = visible();
  if (n < 1 || n > static_cast<int>(rows.size())) return Record();
  if (has_current_ && rows[n - 1] == do_bookmark()) return current_;
  std::string here = has_current_ ? do_bookmark() : std::string();
  Record out;
  if (do_go_to(rows[n - 1])) out = do_current();
  if (!here.empty()) do_go_to(here);
  return out;
}

// --- editing ---------------------------------------------------------------

void DataSet::check_can_modify() const {
  if (!can_modify()) throw base::DbError("Kan " + display_name() + " niet wijzigen: de gegevens zijn alleen-lezen");
}

void DataSet::check_browse_mode() {
  if (!is_editing(state_)) return;
  notify_update_record();
  if (modified_) post_pending();
  else cancel();
}

void DataSet::append() {
  check_active();
  check_browse_mode();
  check_can_modify();
  run(before_insert);
  pending_ = Record::blank(schema_);
  modified_ = false;
  set_state(DataSetState::Insert);
  try {
    fill_new_row(pending_);
    run(on_new_record);
  } catch (...) {
    pending_ = Record();
    modified_ = false;
    set_state(DataSetState::Browse);
    throw;
  }
  modified_ = false;
  eof_ = true;
  notify_changed();
  run(after_insert);
}

void DataSet::edit() {
  check_active();
  if (is_editing(state_)) return;
  if (!has_current_) {
    append();
    return;
  }
  check_can_modify();
  run(before_edit);
  pending_ = do_current();
  current_ = pending_;
  modified_ = false;
  set_state(DataSetState::Edit);
  notify_record_changed(nullptr);
  run(after_edit);
}

void DataSet::post() {
  check_active();
  if (!is_editing(state_))
    throw base::DbError("Kan niet opslaan: " + display_name() + " is niet in bewerk- of invoegmodus");
  notify_update_record();
  post_pending();
}

void DataSet::post_pending() {
  run(before_post);
  if (state_ == DataSetState::Insert) do_insert(pending_);
  else do_update(pending_);
  pending_ = Record();
  modified_ = false;
  set_state(DataSetState::Browse);
  invalidate_positions();
  read_current();
  eof_ = bof_ = false;
  notify_changed();
  run(after_post);
}

void DataSet::cancel() {
  if (!is_editing(state_)) return;
  run(before_cancel);
  pending_ = Record();
  modified_ = false;
  set_state(DataSetState::Browse);
  read_current();
  notify_changed();
  run(after_cancel);
}

void DataSet::remove() {
  check_active();
  if (state_ == DataSetState::Insert) {
    cancel();
    return;
  }
  if (!has_current_) throw base::DbError("Kan niet verwijderen: " + display_name() + " heeft geen rijen");
  check_can_modify();
  run(before_delete);
  run(before_scroll);
  do_remove();
  pending_ = Record();
  modified_ = false;
  set_state(DataSetState::Browse);
  invalidate_positions();
  read_current();
  notify_changed();
  run(after_delete);
  run(after_scroll);
}

void DataSet::refresh() {
  check_active();
  check_browse_mode();
  reread_rows(nullptr);
  run(after_refresh);
}

void DataSet::reset_rows(const std::function<void()>& change) {
  if (!active()) {
    if (change) change();
    return;
  }
  check_browse_mode();
  {
    Walk walk(*this);
    if (change) change();
    invalidate_positions();
    bool ok = do_first();
    read_current();
    bof_ = true;
    eof_ = !ok;
  }
  notify_changed();
  run(after_scroll);
}

void DataSet::reread_rows(const std::function<void()>& change) {
  if (!active()) {
    if (change) change();
    return;
  }
  check_browse_mode();
  {
    Walk walk(*this);
    invalidate_positions();
    // Rows the walk can tell are as they were keep the current row where it
    // stands, without looking for it again.
    if (change || !has_current_ || !do_rows_unchanged()) {
      std::string here = has_current_ ? do_bookmark() : std::string();
      if (change) change();
      do_reread();
      invalidate_positions();
      if (here.empty() || !do_go_to(here)) {
        bool ok = do_resync();
        bof_ = !ok;
        eof_ = !ok;
      }
    }
    read_current();
  }
  notify_changed();
}

void DataSet::row_placed() {
  invalidate_positions();
  read_current();
  notify_changed();
}

// --- fields ----------------------------------------------------------------

Field* DataSet::find_field(const std::string& name) const {
  for (Field* f : fields_)
    if (base::same_name(f->field_name(), name)) return f;
  if (!active())
    for (Field* f : persistent_)
      if (base::same_name(f->field_name(), name)) return f;
  return nullptr;
}

Field* DataSet::field_by_name(const std::string& name) const {
  Field* f = find_field(name);
  if (!f) throw base::DbError(display_name() + ": veld '" + name + "' niet gevonden");
  return f;
}

const Record& DataSet::active_row() const { return is_editing(state_) ? pending_ : current_; }

void DataSet::set_field_value(Field& field, const Value& v) {
  if (!is_editing(state_))
    throw base::DbError("Kan veld '" + field.field_name() + "' niet wijzigen: " + display_name() +
                        " is niet in bewerk- of invoegmodus");
  if (field.read_only())
    throw base::DbError("Veld '" + field.field_name() + "' kan niet worden gewijzigd");
  pending_.set(field.column(), v);
  modified_ = true;
  if (field.on_change) field.on_change(field);
  notify_record_changed(&field);
}

void DataSet::attach_field(Field* f) {
  if (active())
    throw base::DbError("Velden kunnen alleen worden toegevoegd aan een gesloten dataset (" + display_name() + ")");
  persistent_.push_back(f);
  f->dataset_ = this;
  bound_schema_.reset();
  new_field_binding();
}

void DataSet::detach_field(Field* f) {
  persistent_.erase(std::remove(persistent_.begin(), persistent_.end(), f), persistent_.end());
  bound_schema_.reset();
  new_field_binding();
  fields_.erase(std::remove(fields_.begin(), fields_.end(), f), fields_.end());
  f->dataset_ = nullptr;
}

void DataSet::bind_fields() {
  new_field_binding();
  const engine::TableSchema& s = *schema_;
  fields_.clear();
  made_.clear();
  if (persistent_.empty()) {
    for (size_t i = 0; i < s.fields.size(); ++i) {
      auto f = std::make_unique<Field>(nullptr, std::string(), nullptr, s.fields[i].name);
      f->dataset_ = this;
      f->bind(static_cast<int>(i), s.fields[i].type, s.fields[i].size);
      if (s.fields[i].type == engine::FieldType::AutoInc) f->set_read_only(true);
      fields_.push_back(f.get());
      made_.push_back(std::move(f));
    }
    return;
  }
  // The columns found by name at an earlier opening over the same schema
  // object (a table kept open in the call) are taken as they were.
  const bool known = bound_schema_ == schema_;
  if (!known) {
    bound_schema_.reset();
    bound_columns_.clear();
  }
  for (size_t i = 0; i < persistent_.size(); ++i) {
    Field* f = persistent_[i];
    int col = known ? bound_columns_[i] : s.field_index(f->field_name());
    if (col < 0) throw base::DbError(display_name() + ": veld '" + f->field_name() + "' niet gevonden");
    f->bind(col, s.fields[col].type, s.fields[col].size);
    fields_.push_back(f);
    if (!known) bound_columns_.push_back(col);
  }
  bound_schema_ = schema_;
}

void DataSet::unbind_fields() {
  new_field_binding();
  for (Field* f : persistent_) f->unbind();
  fields_.clear();
  for (auto& f : made_) f->dataset_ = nullptr;
  made_.clear();
}

// --- notifications ---------------------------------------------------------

namespace {
template <typename F>
void each_source(const std::vector<DataSource*>& sources, F f) {
  each_still_attached(sources, f);
}
}  // namespace

// While the controls are disabled only the fact that they missed something
// is kept; enable_controls tells them.
bool DataSet::hold_back() {
  if (!controls_disabled()) return false;
  held_back_ = true;
  return true;
}

void DataSet::notify_changed() {
  if (hold_back()) return;
  each_source(sources_, [](DataSource* s) { s->notify_dataset_changed(); });
}
void DataSet::notify_scrolled() {
  if (hold_back()) return;
  each_source(sources_, [](DataSource* s) { s->notify_scrolled(); });
}
void DataSet::notify_record_changed(Field* f) {
  if (hold_back()) return;
  each_source(sources_, [f](DataSource* s) { s->notify_record_changed(f); });
}

void DataSet::disable_controls() {
  if (disabled_controls_++ == 0) {
    state_at_disable_ = state_;
    held_back_ = false;
  }
}

void DataSet::enable_controls() {
  if (disabled_controls_ == 0 || --disabled_controls_ > 0) return;
  if (!held_back_) return;
  held_back_ = false;
  const DataSetState before = state_at_disable_;
  if (before != state_) {
    bool active_changed = is_open_state(before) != is_open_state(state_);
    bool editing_changed = is_editing(before) != is_editing(state_);
    each_source(sources_, [&](DataSource* s) { s->notify_state_changed(active_changed, editing_changed); });
  }
  if (active()) notify_changed();
}
void DataSet::notify_update_record() { each_source(sources_, [](DataSource* s) { s->notify_update_record(); }); }

void DataSet::attach_source(DataSource* s) { sources_.push_back(s); }
void DataSet::detach_source(DataSource* s) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end());
}

}  // namespace data
