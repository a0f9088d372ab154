#include "platform/engine/table_cursor.h"

#include <functional>

#include "platform/base/errors.h"
#include "platform/engine/dbi.h"
#include "platform/engine/paradox_table.h"

namespace engine {
namespace {

std::string to_hex(const paradox::Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

bool from_hex(const std::string& text, paradox::Bytes& out) {
  if (text.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    auto v = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    int hi = v(text[i]), lo = v(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

}  // namespace

TableCursor::TableCursor(std::shared_ptr<ParadoxTable> table, int index)
    : table_(std::move(table)), index_(index) {
  step_ = table_->take_buffer();
  kept_.spare = table_->take_buffer();
}

TableCursor::~TableCursor() {
  try {
    if (table_->save_pending()) table_->save();
  } catch (...) {
    // Closing reports nothing; save_changes() gives the error code.
  }
  table_->give_buffer(std::move(step_));
  table_->give_buffer(std::move(kept_.spare));
  if (current_) table_->give_buffer(std::move(*current_));
}

const TableSchema& TableCursor::schema() const { return table_->schema_ref(); }
std::shared_ptr<const TableSchema> TableCursor::schema_ptr() const { return table_->schema(); }
const std::string& TableCursor::index_name() const { return table_->index_display_name(index_); }
paradox::RecordFile& TableCursor::order() const { return table_->order_file(index_); }

bool TableCursor::in_range(const paradox::Bytes& entry) const {
  return !range_ || order().key().compare(entry.data(), range_->data(), 1) == 0;
}

paradox::Slot TableCursor::relocate(const paradox::Bytes& entry, const paradox::Slot& near,
                                    const paradox::Slot& from) const {
  paradox::RecordFile& file = order();
  if (file.keyed()) return file.find(entry.data());
  if (file.holds(near, entry)) return near;
  for (paradox::Slot s = from; s.valid();) {
    if (file.read(s) == entry) return s;
    if (!file.next(s)) break;
  }
  for (paradox::Slot s = file.first(); s.valid() && !(from.valid() && s == from);) {
    if (file.read(s) == entry) return s;
    if (!file.next(s)) break;
  }
  return {};
}

paradox::Slot TableCursor::current_slot() const {
  if (!current_) return {};
  if (slot_generation_ != order().generation() || !slot_.valid()) {
    slot_ = relocate(*current_, slot_);
    slot_generation_ = order().generation();
  }
  return slot_;
}

void TableCursor::place_on(const paradox::Bytes& entry, const paradox::Slot& slot) {
  pending_first_ = false;
  at_start_ = false;
  ++moves_;
  if (!current_ || &*current_ != &entry) current_ = entry;
  slot_ = slot;
  slot_generation_ = order().generation();
}

void TableCursor::place_on_record(const paradox::Bytes& record, const paradox::Slot& near) {
  paradox::Bytes entry = table_->order_entry(index_, record);
  paradox::Slot s = relocate(entry, near);
  if (!s.valid()) {
    pending_first_ = false;
    current_.reset();
    return;
  }
  place_on(order().read(s), s);
}

paradox::Slot TableCursor::range_start() {
  paradox::RecordFile& file = order();
  if (!range_) return file.first();
  paradox::Slot s = file.lower_bound(range_->data(), 1);
  if (!s.valid()) return {};
  file.read_into(s, step_);
  if (in_range(step_)) return s;
  return {};
}

void TableCursor::set_index(const std::string& index_name) {
  int index = table_->index_number(index_name);
  settle();
  // Read first, change the cursor after: a step that starts again must find
  // the cursor as it was.
  paradox::Slot near;  // the record's place, for a table without a key
  std::optional<paradox::Bytes> record = table_->reading([&]() -> std::optional<paradox::Bytes> {
    if (current_ && current_slot().valid()) {
      near = current_slot();
      return this->record().bytes();
    }
    return std::nullopt;
  });
  index_ = index;
  range_.reset();
  pending_first_ = false;
  current_.reset();
  at_start_ = false;
  slot_ = {};
  if (record) table_->reading([&]() -> void { place_on_record(*record, near); });
}

void TableCursor::set_range(const Value& key) {
  return table_->reading([&]() -> void {
    if (index_ < 0 && !table_->keyed()) throw base::DbError(table_->name() + ": a range needs an index");
    range_ = table_->first_field_key(index_, key);
    at_start_ = false;
    pending_first_ = false;
    if (!first()) current_.reset();
  });
}

void TableCursor::clear_range() {
  range_.reset();
  at_start_ = false;
}

bool TableCursor::first() {
  return table_->reading([&]() -> bool {
    if (at_start_ && current_ && start_generation_ == order().generation()) return true;
    paradox::Slot s = range_start();
    pending_first_ = false;
    if (!s.valid()) return false;
    // range_start() read the entry of a range into step_ already.
    if (!range_) order().read_into(s, step_);
    if (!current_) current_.emplace(table_->take_buffer());
    current_->swap(step_);
    place_on(*current_, s);
    at_start_ = true;
    start_generation_ = order().generation();
    return true;
  });
}

bool TableCursor::last() {
  return table_->reading([&]() -> bool {
    pending_first_ = false;
    paradox::RecordFile& file = order();
    paradox::Slot s;
    if (range_) {
      s = range_start();
      if (!s.valid()) return false;
      for (paradox::Slot t = s; file.next(t) && in_range(file.read(t));) s = t;
    } else {
      s = file.last();
      if (!s.valid()) return false;
    }
    place_on(file.read(s), s);
    return true;
  });
}

bool TableCursor::next() {
  settle();
  return table_->reading([&]() -> bool {
    if (!current_) return first();
    paradox::RecordFile& file = order();
    paradox::Slot s = current_slot();
    if (!s.valid()) {
      // The current record went away: the next one is the first after its key.
      if (!file.keyed()) return first();
      s = file.lower_bound(current_->data(), file.key().parts());
      if (!s.valid()) return false;
    } else if (!file.next(s)) {
      return false;
    }
    file.read_into(s, step_);
    if (!in_range(step_)) return false;
    // The entry read moves into the cursor and the old one's buffer takes
    // the next step: no copy per step.
    current_->swap(step_);
    place_on(*current_, s);
    return true;
  });
}

bool TableCursor::prior() {
  settle();
  return table_->reading([&]() -> bool {
    if (!current_) return last();
    paradox::RecordFile& file = order();
    paradox::Slot s = current_slot();
    if (!s.valid()) {
      if (!file.keyed()) return last();
      s = file.lower_bound(current_->data(), file.key().parts());
      if (!s.valid()) {
        s = file.last();
        if (!s.valid()) return false;
      } else if (!file.prior(s)) {
        return false;
      }
    } else if (!file.prior(s)) {
      return false;
    }
    paradox::Bytes entry = file.read(s);
    if (!in_range(entry)) return false;
    place_on(entry, s);
    return true;
  });
}

bool TableCursor::seek(const Value& key) {
  settle();  // without a match the cursor stays where it stands
  return table_->reading([&]() -> bool {
    if (index_ < 0 && !table_->keyed()) throw base::DbError(table_->name() + ": the table has no key to search by");
    paradox::Bytes k = table_->first_field_key(index_, key);
    paradox::RecordFile& file = order();
    if (range_ && file.key().compare(k.data(), range_->data(), 1) != 0) return false;
    paradox::Slot s = file.lower_bound(k.data(), 1);
    if (!s.valid()) return false;
    paradox::Bytes entry = file.read(s);
    if (file.key().compare(entry.data(), k.data(), 1) != 0) return false;
    place_on(entry, s);
    return true;
  });
}

Record TableCursor::record() const { return current_record(); }

const Record& TableCursor::current_record() const {
  settle();
  return table_->reading([&]() -> const Record& {
    if (!current_) throw base::DbError(table_->name() + ": no current record");
    if (kept_current()) {
      seen_reloads_ = table_->reloads();
      return *kept_.record;
    }
    // Unchanged since the cursor came here: the entry in the file is the one it keeps.
    const bool unchanged = slot_.valid() && slot_generation_ == order().generation();
    paradox::Slot s = current_slot();
    if (!s.valid()) throw base::DbError(table_->name() + ": the current record was deleted");
    paradox::Bytes reread;
    if (!unchanged) reread = order().read(s);
    const paradox::Bytes& entry = unchanged ? *current_ : reread;
    // The record is read into the place of the one kept before: a walk
    // reuses the same two buffers, and what it lends stays where it was.
    paradox::Bytes& bytes = kept_.spare;
    if (index_ < 0)
      bytes.assign(entry.begin(), entry.end());
    else
      table_->read_record(index_, entry, bytes);
    if (kept_.record && &kept_.record->schema() == &table_->schema_ref())
      kept_.record->swap_bytes(bytes);
    else {
      // The record takes the buffer just read; the next read goes into one
      // of a closed cursor's.
      kept_.record.emplace(table_->schema(), std::move(bytes));
      bytes = table_->take_buffer();
    }
    seen_reloads_ = table_->reloads();
    kept_.move = moves_;
    kept_.order_generation = order().generation();
    kept_.data_generation = table_->order_file(-1).generation();
    kept_.bookmark.clear();
    return *kept_.record;
  });
}

bool TableCursor::kept_current() const {
  return current_ && kept_.record && kept_.order_generation == order().generation() &&
         kept_.data_generation == table_->order_file(-1).generation() && kept_.move == moves_;
}

std::string TableCursor::bookmark() const {
  settle();
  return table_->reading([&]() -> std::string {
    if (!current_) return "";
    // Read once (record() keeps it); later asks take the kept text.
    if (!kept_current()) this->record();
    if (kept_.bookmark.empty()) {
      const paradox::Bytes& record = kept_.record->bytes();
      kept_.bookmark = to_hex(table_->keyed() ? table_->primary_key(record) : record);
    }
    return kept_.bookmark;
  });
}

bool TableCursor::go_to(const std::string& bookmark) {
  settle();  // a bookmark not found leaves the cursor where it stands
  return table_->reading([&]() -> bool {
    // Already there, and neither file changed since: nothing to find.
    if (!bookmark.empty() && kept_current() && kept_.bookmark == bookmark) return true;
    paradox::Bytes bytes;
    if (!from_hex(bookmark, bytes) || bytes.empty()) return false;
    paradox::RecordFile& data = table_->order_file(-1);
    paradox::Bytes record;
    if (table_->keyed()) {
      if (bytes.size() != static_cast<size_t>(data.key().width())) return false;
      paradox::Slot s = data.find(bytes.data());
      if (!s.valid()) return false;
      record = data.read(s);
    } else {
      // Without a key there is only the data's own order; the search starts
      // at the current record, as the rows of a statement come in that order.
      if (bytes.size() != static_cast<size_t>(data.record_size())) return false;
      paradox::Slot s = relocate(bytes, {}, current_slot());
      if (!s.valid()) return false;
      place_on(bytes, s);
      return true;
    }
    paradox::Bytes entry = table_->order_entry(index_, record);
    if (!in_range(entry)) return false;
    place_on_record(record, {});
    return current_.has_value();
  });
}

uint64_t TableCursor::count() {
  return table_->reading([&]() -> uint64_t {
    paradox::RecordFile& file = order();
    if (!range_) return file.size();
    uint64_t n = 0;
    paradox::Slot s = range_start();
    while (s.valid()) {
      ++n;
      if (!file.next(s) || !in_range(file.read(s))) break;
    }
    return n;
  });
}

void TableCursor::changing(const std::function<void()>& change) {
  table_->begin_change();
  try {
    ParadoxTable::Reading reading(*table_);
    change();
  } catch (...) {
    // A refused change must not keep other programs from changing the table.
    table_->release_if_clean();
    throw;
  }
}

void TableCursor::insert(const Record& record) {
  changing([&] {
    if (record.bytes().size() != static_cast<size_t>(table_->order_file(-1).record_size()))
      throw base::DbError(table_->name() + ": record of another table");
    paradox::Bytes stored = table_->insert(record.bytes());
    // A table without a key takes a new record at its end.
    place_on_record(stored, order().keyed() ? paradox::Slot{} : order().last());
  });
}

void TableCursor::update(const Record& record) {
  const paradox::Bytes seen = kept_.record ? kept_.record->bytes() : paradox::Bytes{};
  const uint64_t seen_reloads = seen_reloads_;
  if (posted_as_it_stands(record, seen, seen_reloads)) return;
  changing([&] {
    paradox::Bytes old = this->record().bytes();
    if (record.bytes().size() != old.size()) throw base::DbError(table_->name() + ": record of another table");
    // The record as this cursor last read it, against the record now: when
    // another program saved a change of it meanwhile, writing this change
    // would silently undo that one.
    if (seen_reloads != table_->reloads() && !seen.empty() && seen != old)
      throw base::DbError(table_->name() + ": the record was changed by another program since it was read; "
                          "read it again",
                          DBIERR_LOCKED);
    const paradox::Slot where = current_slot();
    place_on_record(table_->update(old, record.bytes(), where), where);
  });
}

// A record posted exactly as the table holds it now (a total stored again
// unchanged) needs neither the writer lock nor a save. The comparison runs
// in a read, which first catches up with other programs' saves; a record
// another program changed since this cursor read it goes the whole way, which
// refuses it.
bool TableCursor::posted_as_it_stands(const Record& record, const paradox::Bytes& seen, uint64_t seen_reloads) {
  return table_->reading([&]() -> bool {
    table_->refuse_if_damaged();
    const paradox::Bytes& now = current_record().bytes();
    if (seen_reloads != table_->reloads() && !seen.empty() && seen != now) return false;
    return record.bytes() == now;
  });
}

void TableCursor::remove() {
  changing([&] { remove_now(); });
}

void TableCursor::remove_now() {
  paradox::Bytes old = this->record().bytes();
  paradox::RecordFile& file = order();
  paradox::Slot s = current_slot();
  std::optional<paradox::Bytes> after, before;
  // Where the neighbour will stand once the record is gone: the records
  // behind it in its block move up one place.
  paradox::Slot after_slot, before_slot;
  paradox::Slot t = s;
  if (file.next(t)) {
    paradox::Bytes e = file.read(t);
    if (in_range(e)) {
      after = e;
      after_slot = t.block == s.block ? s : t;
    }
  }
  t = s;
  if (!after && file.prior(t)) {
    paradox::Bytes e = file.read(t);
    if (in_range(e)) {
      before = e;
      before_slot = t;
    }
  }
  table_->remove(old, index_ < 0 ? s : paradox::Slot{});
  current_.reset();
  const std::optional<paradox::Bytes>& target = after ? after : before;
  if (target) {
    paradox::Slot found = relocate(*target, after ? after_slot : before_slot);
    if (found.valid()) place_on(file.read(found), found);
  }
}

int TableCursor::save_changes() {
  try {
    table_->save();
    return DBIERR_NONE;
  } catch (const base::DbError& e) {
    last_save_error_ = e.what();
    return e.code() > 1 ? e.code() : DBIERR_WRITEERR;
  }
}

}  // namespace engine
