#include "platform/engine/paradox_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

#include "platform/base/errors.h"
#include "platform/engine/cursor.h"
#include "platform/engine/database.h"
#include "platform/engine/dbi.h"
#include "platform/engine/directory_files.h"
#include "platform/engine/names.h"
#include "platform/engine/record.h"
#include "platform/engine/table_cursor.h"
#include "platform/os/file_system.h"
#include "platform/paradox/error_codes.h"
#include "platform/paradox/field_codec.h"
#include "platform/paradox/journal.h"

namespace engine {

static_assert(DBIERR_DAMAGED == paradox::kErrDamaged && DBIERR_READERR == paradox::kErrReadError &&
                  DBIERR_WRITEERR == paradox::kErrWriteError && DBIERR_DISKFULL == paradox::kErrDiskFull &&
                  DBIERR_KEYVIOL == paradox::kErrKeyViolation && DBIERR_INDEXOUTOFDATE == paradox::kErrIndexOutOfDate,
              "the engine gives the file layer's codes on unchanged");

namespace {

using paradox::Bytes;
using paradox::FieldDesc;
using paradox::FileHeader;

// Opens a file's pager and reads its header; the pager is kept for the
// RecordFile so that the file is opened once.
std::unique_ptr<paradox::Pager> open_pager(const std::string& path, const std::string& label, FileHeader& header) {
  auto pager = paradox::Pager::open(path, label);
  header = paradox::parse_header(pager->header(), label);
  return pager;
}

std::optional<std::string> find_in(const std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names)
    if (same_name(n, name)) return n;
  return std::nullopt;
}

// The name begins with stem in any letter case (without a copy of its start:
// an opening asks this of every name in the directory).
bool begins_with_name(const std::string& name, const std::string& stem) {
  if (name.size() < stem.size()) return false;
  for (size_t i = 0; i < stem.size(); ++i)
    if (name[i] != stem[i] &&
        paradox::fold_1252(static_cast<uint8_t>(name[i])) != paradox::fold_1252(static_cast<uint8_t>(stem[i])))
      return false;
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Field number n of an ".Xnn" extension, 0 for ".XGn", -1 when not an index.
int secondary_extension(const std::string& ext) {
  if (ext.size() != 4 || ext[0] != '.' || (ext[1] != 'X' && ext[1] != 'x')) return -1;
  if ((ext[2] == 'G' || ext[2] == 'g') && hex_digit(ext[3]) >= 0) return 0;
  int a = hex_digit(ext[2]), b = hex_digit(ext[3]);
  if (a < 0 || b < 0) return -1;
  return a * 16 + b;
}

char hex_char(int v) { return "0123456789ABCDEF"[v & 15]; }

bool same_desc(const FieldDesc& a, const FieldDesc& b) { return a.code == b.code && a.size == b.size; }

int fixed_size(FieldType t) {
  switch (t) {
    case FieldType::Short: return 2;
    case FieldType::Long: case FieldType::Date: case FieldType::Time: case FieldType::AutoInc: return 4;
    case FieldType::Money: case FieldType::Number: case FieldType::Timestamp: return 8;
    case FieldType::Logical: return 1;
    default: return 0;
  }
}

FieldDesc descriptor_for(const std::string& table, const FieldDef& f) {
  FieldDesc d;
  d.name = f.name;
  d.code = static_cast<uint8_t>(f.type);
  int size = f.size;
  const int fixed = fixed_size(f.type);
  bool ok = true;
  if (fixed) {
    if (size == 0) size = fixed;
    ok = size == fixed;
  } else if (f.type == FieldType::Alpha || f.type == FieldType::Bytes) {
    ok = size >= 1 && size <= 255;
  } else if (f.type == FieldType::Bcd) {
    ok = size >= 0 && size <= 32;
  } else if (f.type == FieldType::Memo || f.type == FieldType::FmtMemo) {
    ok = size >= 11 && size <= 250;
  } else if (f.type == FieldType::Blob || f.type == FieldType::Ole || f.type == FieldType::Graphic) {
    ok = size >= 10 && size <= 250;
  } else {
    ok = false;
  }
  if (!ok) throw base::DbError(table + ": field '" + f.name + "' has an impossible type or size");
  d.size = static_cast<uint8_t>(size);
  d.width = paradox::field_width(d.code, d.size);
  return d;
}

void check_schema(const std::string& table, const TableSchema& schema) {
  if (schema.fields.empty() || schema.fields.size() > 255) throw base::DbError(table + ": a table needs 1 to 255 fields");
  std::set<std::string> names;
  for (const auto& f : schema.fields) {
    if (f.name.empty() || f.name.size() > 25 || f.name.find('\0') != std::string::npos)
      throw base::DbError(table + ": field name '" + f.name + "' is not allowed (1 to 25 characters)");
    if (!names.insert(upper_name(f.name)).second) throw base::DbError(table + ": field '" + f.name + "' appears twice");
  }
  if (schema.key_fields < 0 || schema.key_fields > static_cast<int>(schema.fields.size()))
    throw base::DbError(table + ": key field count out of range");
  std::set<std::string> index_names;
  for (const auto& ix : schema.indexes) {
    if (schema.key_fields == 0) throw base::DbError(table + ": a secondary index needs a table with a primary key");
    if (ix.name.empty() || ix.name.size() > 31) throw base::DbError(table + ": index name '" + ix.name + "' is not allowed");
    if (!index_names.insert(upper_name(ix.name)).second)
      throw base::DbError(table + ": index '" + ix.name + "' appears twice");
    if (ix.fields.empty() || ix.fields.size() > 16) throw base::DbError(table + ": index '" + ix.name + "' needs 1 to 16 fields");
    for (const auto& name : ix.fields)
      if (schema.field_index(name) < 0)
        throw base::DbError(table + ": index '" + ix.name + "': field '" + name + "' unknown");
  }
  if (static_cast<int>(schema.indexes.size()) > 16) throw base::DbError(table + ": at most 16 secondary indexes");
}

// 4 KiB blocks, or larger ones for records (or index entries) that would not
// leave room for a few per block.
uint8_t block_code_for(const std::string& table, const std::vector<FieldDesc>& fields, const TableSchema& schema) {
  int record = 0, key = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    record += fields[i].width;
    if (static_cast<int>(i) < schema.key_fields) key += fields[i].width;
  }
  int widest_index = key;
  for (const auto& ix : schema.indexes) {
    int w = key + 2;
    for (const auto& name : ix.fields) w += fields[schema.field_index(name)].width;
    widest_index = std::max(widest_index, w);
  }
  for (uint8_t code : {uint8_t(4), uint8_t(16), uint8_t(32)}) {
    const int block = code * 0x400 - 6;
    if (record <= block && 3 * (widest_index + 6) <= block) return code;
  }
  throw base::DbError(table + ": records or index keys too large for a Paradox table");
}

// A save that failed for want of room says so; any other failure is a write
// error, whatever the step that failed called it.
int save_error_code(const base::Exception& e) {
  const auto* db = dynamic_cast<const base::DbError*>(&e);
  return db && db->code() == DBIERR_DISKFULL ? DBIERR_DISKFULL : DBIERR_WRITEERR;
}

// The tables that keep their reader lock for this thread's OneReadLockPerTable
// scope. Only the depth and a pointer are thread_local, for the reason given
// in directory_files.cc (a thread_local object would pin the DLL).
thread_local int keep_reads_depth = 0;
thread_local std::vector<ParadoxTable*>* keeping_reads = nullptr;

}  // namespace

OneReadLockPerTable::OneReadLockPerTable() {
  if (keep_reads_depth++ == 0) keeping_reads = new std::vector<ParadoxTable*>;
}

OneReadLockPerTable::~OneReadLockPerTable() {
  if (--keep_reads_depth > 0) return;
  before_lock_wait();
  delete keeping_reads;
  keeping_reads = nullptr;
}

// A table still inside a read (or a walk) keeps its lock for that read; it
// is listed again when the read ends while the scope is alive.
void before_lock_wait() {
  if (keeping_reads == nullptr) return;
  for (ParadoxTable* t : *keeping_reads) {
    t->kept_reader_ = false;
    if (t->reading_ && t->reading_depth_ == 0 && t->walks_ == 0) {
      t->lock_->unlock(LockFile::Lock::Reader);
      t->reading_ = false;
    }
  }
  keeping_reads->clear();
}

void ParadoxTable::end_reading() {
  if (keeping_reads != nullptr) {
    if (!kept_reader_) keeping_reads->push_back(this);
    kept_reader_ = true;
    return;
  }
  lock_->unlock(LockFile::Lock::Reader);
  reading_ = false;
}

std::shared_ptr<ParadoxTable> ParadoxTable::open(const std::string& directory, const std::string& file_name,
                                                 const std::vector<std::string>* listed) {
  std::shared_ptr<ParadoxTable> t(new ParadoxTable());
  t->name_ = file_name;
  const std::string path = join_path(directory, file_name);
  t->journal_path_ = path + ".jnl";
  t->lock_ = std::make_unique<LockFile>(lock_file_path(directory, file_name), file_name);
  Reading reading(*t);
  t->hold_reader_lock();
  // A journal here without a save flag: a save cut off before the flag was
  // written, or left by a process that kept its lock file elsewhere.
  if (paradox::journal_is_hot(t->journal_path_)) t->recover();
  FileHeader h;
  auto data_pager = open_pager(path, file_name, h);
  const std::string stem = table_stem(file_name);
  std::vector<std::string> own_listing;
  if (!listed) own_listing = list_directory(directory);
  const std::vector<std::string>& names = listed ? *listed : own_listing;
  std::string index_path;
  if (h.file_type == paradox::kKeyedData) {
    auto px = find_in(names, stem + ".PX");
    if (!px) throw base::DbError(file_name + ": primary index file (.PX) missing", DBIERR_DAMAGED);
    index_path = join_path(directory, *px);
  } else if (h.file_type != paradox::kUnkeyedData) {
    throw base::DbError(file_name + ": not a Paradox table (an index file)", DBIERR_DAMAGED);
  }
  const bool keyed = h.file_type == paradox::kKeyedData;
  t->data_ = paradox::RecordFile::open(std::move(data_pager), std::move(h), index_path, file_name);
  auto schema = std::make_shared<TableSchema>();
  schema->table_name = file_name;
  for (const auto& f : t->data_->fields()) schema->fields.push_back(FieldDef{f.name, static_cast<FieldType>(f.code), f.size});
  schema->key_fields = t->data_->header().key_fields;
  t->schema_ = schema;
  if (keyed) t->load_secondaries(directory, stem, names);
  for (const auto& s : t->secondaries_) schema->indexes.push_back(s.def);
  t->seen_counter_ = t->lock_->read_state().counter;
  t->guard_.table = t.get();
  for (paradox::RecordFile* f : t->files()) f->set_read_guard(&t->guard_);
  return t;
}

void ParadoxTable::load_secondaries(const std::string& directory, const std::string& stem,
                                    const std::vector<std::string>& listed) {
  // Only the table's own index files matter: the stem and a four-character
  // extension, in name order so that the indexes come out as numbered.
  std::vector<std::string> names;
  for (const auto& n : listed)
    if (n.size() == stem.size() + 4 && begins_with_name(n, stem)) names.push_back(n);
  std::sort(names.begin(), names.end());
  const auto& data_fields = data_->fields();
  const int k = data_->header().key_fields;
  // An index's tree file without its entries file: the index is gone, and
  // the table would be read as if it never had it.
  for (const auto& n : names) {
    if (n.size() != stem.size() + 4 || !begins_with_name(n, stem)) continue;
    std::string x_name = n;
    if (n[stem.size() + 1] != 'Y' && n[stem.size() + 1] != 'y') continue;
    x_name[stem.size() + 1] = n[stem.size() + 1] == 'Y' ? 'X' : 'x';
    if (secondary_extension(x_name.substr(stem.size())) >= 0 && !find_in(names, x_name))
      throw base::DbError(name_ + ": secondary index file " + n + " has no " + x_name + " file (index out of date)");
  }
  for (const auto& n : names) {
    if (n.size() != stem.size() + 4 || !begins_with_name(n, stem)) continue;
    const std::string ext = n.substr(stem.size());
    const int field_number = secondary_extension(ext);
    if (field_number < 0) continue;
    std::string y_name = n;
    y_name[stem.size() + 1] = (ext[1] == 'X') ? 'Y' : 'y';
    auto y = find_in(names, y_name);
    if (!y) throw base::DbError(name_ + ": secondary index " + n + " has no " + y_name + " file", DBIERR_DAMAGED);
    const std::string x_path = join_path(directory, n);
    FileHeader xh;
    auto x_pager = open_pager(x_path, n, xh);
    const int m = static_cast<int>(xh.fields.size()) - k - 1;
    auto broken = [&](const std::string& what) { return base::DbError(n + ": secondary index does not fit " + name_ + " (" + what + ")", DBIERR_DAMAGED); };
    if (m < 1 || xh.key_fields != m + k || xh.fields.back().code != paradox::kShort) throw broken("fields");
    for (int i = 0; i < k; ++i)
      if (!same_desc(xh.fields[m + i], data_fields[i])) throw broken("primary key fields");
    Secondary s;
    for (int i = 0; i < m; ++i) {
      int number = i < static_cast<int>(xh.field_numbers.size()) ? xh.field_numbers[i] : (m == 1 ? field_number : 0);
      if (number < 1 || number > static_cast<int>(data_fields.size())) throw broken("field numbers");
      if (!same_desc(xh.fields[i], data_fields[number - 1])) throw broken("field types");
      s.fields.push_back(number - 1);
      s.def.fields.push_back(data_fields[number - 1].name);
    }
    s.def.name = !xh.index_name.empty() ? xh.index_name : data_fields[s.fields[0]].name;
    s.def.case_sensitive = !xh.case_insensitive;
    const int fold_fields = xh.case_insensitive ? m : 0;
    s.file = paradox::RecordFile::open(std::move(x_pager), std::move(xh), join_path(directory, *y), n, fold_fields);
    if (s.file->size() != data_->size())
      throw base::DbError(name_ + ": index '" + s.def.name + "' out of date (" + std::to_string(s.file->size()) +
                          " entries for " + std::to_string(data_->size()) + " records)", DBIERR_INDEXOUTOFDATE);
    secondaries_.push_back(std::move(s));
  }
}

void ParadoxTable::create(const std::string& directory, const std::string& file_name, const TableSchema& schema) {
  check_schema(file_name, schema);
  FileHeader h;
  h.file_type = schema.key_fields > 0 ? paradox::kKeyedData : paradox::kUnkeyedData;
  h.version = paradox::kVersion7;
  h.code_page = paradox::kCodePage1252;
  h.key_fields = static_cast<int16_t>(schema.key_fields);
  h.table_name = file_name;
  h.sort_order_id = "ascii";
  for (const auto& f : schema.fields) h.fields.push_back(descriptor_for(file_name, f));
  h.block_code = block_code_for(file_name, h.fields, schema);
  const std::string stem = table_stem(file_name);
  std::vector<std::string> written;
  try {
    const std::string db = join_path(directory, file_name);
    const std::string px = schema.key_fields > 0 ? join_path(directory, stem + ".PX") : "";
    written.push_back(db);
    if (!px.empty()) written.push_back(px);
    paradox::RecordFile::create(db, px, h, file_name);
    for (size_t i = 0; i < schema.indexes.size(); ++i) {
      const IndexDef& ix = schema.indexes[i];
      FileHeader xh;
      xh.file_type = paradox::kSecondaryDataGInc;
      xh.block_code = h.block_code;
      xh.version = h.version;
      xh.code_page = h.code_page;
      xh.table_name = file_name;
      xh.sort_order_id = "ascii";
      xh.index_name = ix.name;
      xh.case_insensitive = !ix.case_sensitive;
      for (const auto& name : ix.fields) {
        int number = schema.field_index(name);
        xh.fields.push_back(h.fields[number]);
        xh.field_numbers.push_back(static_cast<int16_t>(number + 1));
      }
      xh.index_field_number = static_cast<uint8_t>(xh.field_numbers[0]);
      for (int k = 0; k < schema.key_fields; ++k) {
        xh.fields.push_back(h.fields[k]);
        xh.field_numbers.push_back(static_cast<int16_t>(k + 1));
      }
      FieldDesc hint;
      hint.name = "Hint";
      hint.code = paradox::kShort;
      hint.size = 2;
      xh.fields.push_back(hint);
      xh.field_numbers.push_back(0);
      xh.key_fields = static_cast<int16_t>(ix.fields.size() + schema.key_fields);
      const std::string suffix = std::string("G") + hex_char(static_cast<int>(i));
      const std::string x = join_path(directory, stem + ".X" + suffix);
      const std::string y = join_path(directory, stem + ".Y" + suffix);
      written.push_back(x);
      written.push_back(y);
      paradox::RecordFile::create(x, y, xh, stem + ".X" + suffix,
                                  ix.case_sensitive ? 0 : static_cast<int>(ix.fields.size()));
    }
  } catch (...) {
    for (const auto& p : written) os::file_system().remove(p);
    throw;
  }
}

ParadoxTable::~ParadoxTable() {
  try {
    save();
  } catch (...) {
    // Nothing can be reported from here; save_changes() reports write errors.
  }
  if (kept_reader_ && keeping_reads != nullptr)
    keeping_reads->erase(std::find(keeping_reads->begin(), keeping_reads->end(), this));
  // Closing the lock file lets go of every lock still held.
}

// While no other process saved since the files were read, blocks come from
// the cache without any lock; a block that must come from the file takes
// the reader lock first (before_disk_read). A walk's view takes it at once:
// one lock for all its steps, and no step can meet another process's save.
// A lock kept from an earlier step of a walk has shut saves out since the
// files were found as they were read (see before_disk_read), so a scope
// that finds one held looks no further. A walk looks at the change counter
// at its first step only: its later steps read the same state of the files,
// and a block that must come from a file still looks again
// (before_disk_read).
void ParadoxTable::Reading::look(bool whole_view) {
  try {
    if (whole_view) {
      table_.hold_reader_lock();
      table_.catch_up();
      return;
    }
    const LockFile::State state = table_.lock_->read_state();
    if (state.saving || state.counter != table_.seen_counter_) {
      table_.hold_reader_lock();
      table_.catch_up();
    }
    table_.walk_looked_ = table_.walks_ > 0;
  } catch (...) {
    if (table_.reading_) table_.lock_->unlock(LockFile::Lock::Reader);
    table_.reading_ = false;
    --table_.reading_depth_;
    throw;
  }
}

void ParadoxTable::begin_view() {
  if (views_ == 0) view_ = std::make_unique<Reading>(*this, true);
  ++views_;
}

void ParadoxTable::end_view() {
  if (views_ > 0 && --views_ == 0) view_.reset();
}

void ParadoxTable::hold_reader_lock() {
  if (reading_ || writing_) return;
  if (!lock_->try_lock(LockFile::Lock::Reader, false)) {
    // A save is being written: wait in the queue, which the next save must
    // pass before it can shut readers out again (see lock_file.h).
    lock_->lock(LockFile::Lock::Queue, false, "read it");
    try {
      lock_->lock(LockFile::Lock::Reader, false, "read it");
    } catch (...) {
      lock_->unlock(LockFile::Lock::Queue);
      throw;
    }
    lock_->unlock(LockFile::Lock::Queue);
  }
  reading_ = true;
}

void ParadoxTable::shut_out_readers(const std::string& what) {
  lock_->lock(LockFile::Lock::Queue, true, what);
  try {
    lock_->lock(LockFile::Lock::Reader, true, what);
  } catch (...) {
    lock_->unlock(LockFile::Lock::Queue);
    throw;
  }
  lock_->unlock(LockFile::Lock::Queue);
}

void ParadoxTable::before_disk_read() {
  if (reading_ || writing_ || reading_depth_ == 0) return;
  hold_reader_lock();
  const LockFile::State state = lock_->read_state();
  if (state.saving || state.counter != seen_counter_) {
    // Not kept for a walk: the step starts again and catches up first.
    lock_->unlock(LockFile::Lock::Reader);
    reading_ = false;
    walk_looked_ = false;
    throw StaleRead(name_);
  }
}

void ParadoxTable::end_walk() {
  if (walks_ == 0 || --walks_ > 0) return;
  walk_looked_ = false;
  if (reading_depth_ == 0 && reading_) end_reading();
}

std::vector<paradox::RecordFile*> ParadoxTable::files() {
  std::vector<paradox::RecordFile*> all;
  if (data_) all.push_back(data_.get());
  for (auto& s : secondaries_) all.push_back(s.file.get());
  return all;
}

void ParadoxTable::catch_up() {
  LockFile::State state = lock_->read_state();
  if (state.saving) {
    recover();
    state = lock_->read_state();
  }
  if (state.counter != seen_counter_) {
    reload_files();
    seen_counter_ = state.counter;
  }
}

void ParadoxTable::recover() {
  // Undoing a save needs the table to itself: both locks, exclusively.
  const bool had_writer = writing_;
  if (reading_) lock_->unlock(LockFile::Lock::Reader);
  try {
    if (!had_writer) lock_->lock(LockFile::Lock::Writer, true, "undo an interrupted save");
    try {
      lock_->lock(LockFile::Lock::Reader, true, "undo an interrupted save");
      try {
        const bool undone = paradox::replay_journal(journal_path_, name_);
        LockFile::State state = lock_->read_state();
        ++state.counter;  // every process reads the files again
        state.saving = false;
        try {
          lock_->write_state(state);
        } catch (const base::Exception&) {
          // With no save to undo (the flag was left by one that counted,
          // on a full disk) the files are whole as they stand and can be
          // read; the flag stays for the next look, which tries again.
          if (undone) throw;
        }
      } catch (...) {
        lock_->unlock(LockFile::Lock::Reader);
        throw;
      }
      lock_->unlock(LockFile::Lock::Reader);
    } catch (...) {
      if (!had_writer) lock_->unlock(LockFile::Lock::Writer);
      throw;
    }
    if (!had_writer) lock_->unlock(LockFile::Lock::Writer);
  } catch (...) {
    if (reading_) lock_->lock(LockFile::Lock::Reader, false, "read it");
    throw;
  }
  if (reading_) lock_->lock(LockFile::Lock::Reader, false, "read it");
}

void ParadoxTable::reload_files() {
  for (paradox::RecordFile* f : files()) f->reload();
  ++generation_;
  ++reloads_;
  for (const auto& s : secondaries_)
    if (s.file->size() != data_->size())
      throw base::DbError(name_ + ": index '" + s.def.name + "' out of date (" + std::to_string(s.file->size()) +
                          " entries for " + std::to_string(data_->size()) + " records)", DBIERR_INDEXOUTOFDATE);
}

void ParadoxTable::refuse_if_damaged() const {
  data_->refuse_if_damaged();
  for (const auto& s : secondaries_) s.file->refuse_if_damaged();
}

void ParadoxTable::begin_change() {
  if (!lock_) return;
  if (writing_) {
    // A statement that goes on after one of its saves failed.
    if (undo_pending_) finish_undo();
    return;
  }
  if (reading_) {
    lock_->unlock(LockFile::Lock::Reader);
    reading_ = false;
  }
  lock_->lock(LockFile::Lock::Writer, true, "change it");
  writing_ = true;
  // With the writer lock no other process is saving (a save keeps it to the
  // end), so the files can be read again without the reader lock.
  try {
    catch_up();
    // A save whose undo failed left the files half written: they are put
    // back before the change is made, as putting them back later (at the
    // save) would drop the change and report it saved.
    if (undo_pending_) finish_undo();
  } catch (...) {
    release_writer();
    throw;
  }
}

bool ParadoxTable::any_dirty() const {
  if (data_ && data_->dirty()) return true;
  for (const auto& s : secondaries_)
    if (s.file->dirty()) return true;
  return false;
}

void ParadoxTable::release_if_clean() {
  if (!any_dirty()) release_writer();
}

void ParadoxTable::hold_writer_lock() {
  begin_change();
  ++writer_holds_;
}

void ParadoxTable::release_writer_lock() {
  if (writer_holds_ > 0 && --writer_holds_ == 0) release_if_clean();
}

void ParadoxTable::release_writer() {
  // A statement keeps the lock from its first read to its end, over the
  // saves and the closing of its cursors in between.
  if (!writing_ || writer_holds_ > 0) return;
  lock_->unlock(LockFile::Lock::Writer);
  writing_ = false;
}

std::unique_ptr<Cursor> ParadoxTable::open_cursor(const std::string& index_name) {
  return std::make_unique<TableCursor>(shared_from_this(), index_number(index_name));
}

int ParadoxTable::index_number(const std::string& index_name) const {
  if (index_name.empty()) return -1;
  for (size_t i = 0; i < secondaries_.size(); ++i)
    if (same_name(secondaries_[i].def.name, index_name)) return static_cast<int>(i);
  throw base::DbError(name_ + ": index '" + index_name + "' unknown", DBIERR_NOSUCHINDEX);
}

const std::string& ParadoxTable::index_display_name(int index) const {
  static const std::string primary;
  return index < 0 ? primary : secondaries_[index].def.name;
}

Bytes ParadoxTable::primary_key(const Bytes& record) const {
  return Bytes(record.begin(), record.begin() + data_->key().width());
}

Bytes ParadoxTable::order_entry(int index, const Bytes& record) const {
  if (index < 0) return record;
  const Secondary& s = secondaries_[index];
  Bytes entry;
  entry.reserve(s.file->record_size());
  const auto& fields = data_->fields();
  for (int f : s.fields) entry.insert(entry.end(), record.begin() + fields[f].offset,
                                      record.begin() + fields[f].offset + fields[f].width);
  entry.insert(entry.end(), record.begin(), record.begin() + data_->key().width());
  entry.resize(s.file->record_size(), 0);  // the hint
  return entry;
}

Bytes ParadoxTable::record_of(int index, const Bytes& entry) {
  if (index < 0) return entry;
  Bytes record;
  read_record(index, entry, record);
  return record;
}

void ParadoxTable::read_record(int index, const Bytes& entry, Bytes& out) {
  if (index < 0) {
    out.assign(entry.begin(), entry.end());
    return;
  }
  const Secondary& s = secondaries_[index];
  const int sec_width = s.file->key().prefix_width(s.fields.size());
  // The primary key follows the index fields in the entry.
  const uint8_t* pk = entry.data() + sec_width;
  // The entry's hint names the data block; the primary index is the fallback.
  const uint32_t hint = static_cast<uint16_t>(paradox::decode_short(entry.data() + entry.size() - 2));
  if (data_->find_in_block(hint, pk, &out).valid()) return;
  paradox::Slot slot = data_->find(pk);
  if (!slot.valid())
    throw base::DbError(name_ + ": index '" + s.def.name + "' out of date (an entry without its record)", DBIERR_INDEXOUTOFDATE);
  out = data_->read(slot);
}

Bytes ParadoxTable::first_field_key(int index, const Value& value) const {
  const int field = index < 0 ? 0 : secondaries_[index].fields[0];
  // The value is encoded by a record kept for this: set() writes the whole
  // field, so nothing of an earlier key stays in it.
  if (!key_record_) key_record_ = Record::blank(schema_);
  key_record_->set(field, value);
  const auto& f = data_->fields()[field];
  Bytes key(index < 0 ? data_->key().width() : secondaries_[index].file->key().width(), 0);
  std::copy(key_record_->bytes().begin() + f.offset, key_record_->bytes().begin() + f.offset + f.width, key.begin());
  return key;
}

void ParadoxTable::fill_autoincrement(Bytes& record) {
  const auto& fields = data_->fields();
  uint32_t highest = data_->auto_inc();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].code != paradox::kAutoInc) continue;
    uint8_t* p = record.data() + fields[i].offset;
    if (paradox::is_blank(p, 4)) {
      int64_t next = static_cast<int64_t>(data_->auto_inc()) + 1;
      if (i == 0 && keyed()) {
        paradox::Slot last = data_->last();
        if (last.valid()) next = std::max<int64_t>(next, paradox::decode_long(data_->read(last).data()) + 1);
      }
      if (next > 2147483647) throw base::DbError(name_ + ": autoincrement numbers exhausted");
      paradox::encode_long(static_cast<int32_t>(next), p);
    }
    int32_t v = paradox::decode_long(p);
    if (v > 0 && static_cast<uint32_t>(v) > highest) highest = static_cast<uint32_t>(v);
  }
  if (highest != data_->auto_inc()) data_->set_auto_inc(highest);
}

paradox::Slot ParadoxTable::locate(const Bytes& record, const paradox::Slot& where) {
  if (keyed()) {
    paradox::Slot s = data_->find(primary_key(record).data());
    if (!s.valid()) throw base::DbError(name_ + ": the record no longer exists");
    return s;
  }
  if (data_->holds(where, record)) return where;
  for (paradox::Slot s = data_->first(); s.valid();) {
    if (data_->read(s) == record) return s;
    if (!data_->next(s)) break;
  }
  throw base::DbError(name_ + ": the record no longer exists");
}

Bytes ParadoxTable::insert(Bytes record) {
  begin_change();
  Reading reading(*this);
  refuse_if_damaged();
  if (record.size() != static_cast<size_t>(data_->record_size())) throw base::DbError(name_ + ": record of the wrong size");
  const uint32_t auto_before = data_->auto_inc();
  fill_autoincrement(record);
  if (keyed() && data_->find(primary_key(record).data()).valid()) {
    data_->set_auto_inc(auto_before);
    throw base::DbError(name_ + ": key violation (a record with this key exists)", DBIERR_KEYVIOL);
  }
  std::vector<Bytes> moved;
  uint32_t moved_to = 0;
  paradox::Slot slot = data_->insert(record, &moved, &moved_to);
  ++generation_;
  size_t done = 0;
  try {
    for (; done < secondaries_.size(); ++done) {
      Bytes entry = order_entry(static_cast<int>(done), record);
      paradox::encode_short(static_cast<int16_t>(static_cast<uint16_t>(slot.block)), entry.data() + entry.size() - 2);
      secondaries_[done].file->insert(entry);
    }
  } catch (...) {
    // Take the record out again so that the data and the indexes agree.
    for (size_t i = 0; i < done; ++i) {
      auto& file = *secondaries_[i].file;
      file.erase(file.find(order_entry(static_cast<int>(i), record).data()));
    }
    data_->erase(data_->find(primary_key(record).data()));
    throw;
  }
  repoint_hints(moved, moved_to);
  return record;
}

Bytes ParadoxTable::update(const Bytes& old_record, Bytes new_record, const paradox::Slot& where) {
  begin_change();
  Reading reading(*this);
  refuse_if_damaged();
  if (new_record.size() != old_record.size()) throw base::DbError(name_ + ": record of the wrong size");
  const auto& fields = data_->fields();
  for (const auto& f : fields)
    if (f.code == paradox::kAutoInc && paradox::is_blank(new_record.data() + f.offset, 4))
      std::copy(old_record.begin() + f.offset, old_record.begin() + f.offset + 4, new_record.begin() + f.offset);
  paradox::Slot slot = locate(old_record, where);
  if (new_record == old_record) return new_record;  // nothing to write
  if (!keyed()) {
    data_->overwrite(slot, new_record);
    ++generation_;
    return new_record;
  }
  const int kw = data_->key().width();
  const bool key_changed = !std::equal(old_record.begin(), old_record.begin() + kw, new_record.begin());
  if (key_changed && data_->find(primary_key(new_record).data()).valid())
    throw base::DbError(name_ + ": key violation (a record with this key exists)", DBIERR_KEYVIOL);
  // Find every index entry first, so a damaged index stops the change before it starts.
  std::vector<Bytes> old_entries;
  for (size_t i = 0; i < secondaries_.size(); ++i) {
    Bytes e = order_entry(static_cast<int>(i), old_record);
    if (!secondaries_[i].file->find(e.data()).valid())
      throw base::DbError(name_ + ": index '" + secondaries_[i].def.name + "' out of date (entry missing)", DBIERR_INDEXOUTOFDATE);
    old_entries.push_back(std::move(e));
  }
  if (key_changed) {
    data_->erase(slot);
    std::vector<Bytes> moved;
    uint32_t moved_to = 0;
    slot = data_->insert(new_record, &moved, &moved_to);
    repoint_hints(moved, moved_to);
  } else {
    data_->overwrite(slot, new_record);
  }
  ++generation_;
  for (size_t i = 0; i < secondaries_.size(); ++i) {
    auto& file = *secondaries_[i].file;
    Bytes e = order_entry(static_cast<int>(i), new_record);
    const int xw = file.key().width();
    if (std::equal(e.begin(), e.begin() + xw, old_entries[i].begin())) continue;
    file.erase(file.find(old_entries[i].data()));
    paradox::encode_short(static_cast<int16_t>(static_cast<uint16_t>(slot.block)), e.data() + e.size() - 2);
    file.insert(e);
  }
  return new_record;
}

void ParadoxTable::repoint_hints(const std::vector<Bytes>& moved, uint32_t block) {
  // The last field of an index entry tells readers which data block holds
  // the record; records that a split moved get their entries pointed anew.
  for (size_t i = 0; i < secondaries_.size(); ++i) {
    auto& file = *secondaries_[i].file;
    for (const auto& record : moved) {
      paradox::Slot s = file.find(order_entry(static_cast<int>(i), record).data());
      if (!s.valid()) continue;
      Bytes entry = file.read(s);
      paradox::encode_short(static_cast<int16_t>(static_cast<uint16_t>(block)), entry.data() + entry.size() - 2);
      file.overwrite(s, entry);
    }
  }
}

void ParadoxTable::remove(const Bytes& record, const paradox::Slot& where) {
  begin_change();
  Reading reading(*this);
  refuse_if_damaged();
  paradox::Slot slot = locate(record, where);
  std::vector<Bytes> entries;
  for (size_t i = 0; i < secondaries_.size(); ++i) {
    Bytes e = order_entry(static_cast<int>(i), record);
    if (!secondaries_[i].file->find(e.data()).valid())
      throw base::DbError(name_ + ": index '" + secondaries_[i].def.name + "' out of date (entry missing)", DBIERR_INDEXOUTOFDATE);
    entries.push_back(std::move(e));
  }
  data_->erase(slot);
  ++generation_;
  for (size_t i = 0; i < secondaries_.size(); ++i) {
    auto& file = *secondaries_[i].file;
    file.erase(file.find(entries[i].data()));
  }
}

Bytes ParadoxTable::take_buffer() {
  if (buffers_.empty()) return {};
  Bytes b = std::move(buffers_.back());
  buffers_.pop_back();
  b.clear();
  return b;
}

void ParadoxTable::give_buffer(Bytes&& buffer) {
  // A few cursors of a table are open at once; more buffers would only be held.
  constexpr size_t kKept = 16;
  if (buffer.capacity() == 0 || buffers_.size() >= kKept) return;
  buffers_.push_back(std::move(buffer));
}

bool ParadoxTable::save_pending() const {
  if (!data_) return false;
  // A statement that holds the writer lock lets go of it itself.
  if (undo_pending_ || (writing_ && writer_holds_ == 0) || data_->dirty()) return true;
  for (const Secondary& s : secondaries_)
    if (s.file->dirty()) return true;
  return false;
}

void ParadoxTable::save() {
  if (!data_) return;  // opening failed
  // The changes of the failed save went with it, as when its undo works.
  if (undo_pending_) finish_undo();
  // Most saves (every cursor's close) find nothing to write: that is told
  // without building the list of files.
  if (!any_dirty()) {
    release_writer();
    return;
  }
  std::vector<paradox::RecordFile*> dirty;
  for (paradox::RecordFile* f : files())
    if (f->dirty()) dirty.push_back(f);
  // Changes made before the table was found damaged (the first rows of a
  // statement that then met the damage) are not written into it.
  for (paradox::RecordFile* f : files()) {
    if (!f->damage_found()) continue;
    for (paradox::RecordFile* d : dirty) d->discard();
    ++generation_;
    release_writer();
    throw base::DbError(name_ + ": damaged table; the changes were not saved", paradox::kErrDamaged);
  }
  // Readers of other processes wait while the blocks are written.
  shut_out_readers("save it");
  try {
    write_files(dirty);
  } catch (...) {
    lock_->unlock(LockFile::Lock::Reader);
    throw;
  }
  lock_->unlock(LockFile::Lock::Reader);
  release_writer();
}

void ParadoxTable::finish_undo() {
  try {
    recover();
    reload_files();
  } catch (const base::Exception& e) {
    // The changes that could not be saved stay pending, and so does the
    // journal: nothing is written over either.
    release_writer();
    throw base::DbError(name_ + ": an earlier save that failed could not be undone yet (" + e.what() +
                            "); the changes were not saved",
                        save_error_code(e));
  }
  undo_pending_ = false;
}

void ParadoxTable::write_files(const std::vector<paradox::RecordFile*>& dirty) {
  std::vector<paradox::JournalFile> parts;
  std::unique_ptr<os::File> journal;
  try {
    for (paradox::RecordFile* f : dirty) f->stage();
    for (paradox::RecordFile* f : dirty) f->journal_parts(parts);
    journal = paradox::write_journal(journal_path_, parts, name_);
  } catch (const base::Exception& e) {
    // Nothing was written to the table. The changes are dropped and the
    // writer lock let go, as after a failed write below: the table in memory
    // is the one on disk again, and no other program waits for a save that
    // may never come (a full disk stays full until someone makes room). The
    // caller still has the change and can make it again.
    for (paradox::RecordFile* f : dirty) f->discard();
    ++generation_;
    release_writer();
    throw base::DbError(name_ + ": changes could not be saved (" + e.what() + "); the table is kept as it was before",
                        save_error_code(e));
  }
  LockFile::State state = lock_->read_state();
  try {
    state.saving = true;
    lock_->write_state(state);
    for (paradox::RecordFile* f : dirty) f->flush();
    // The writes of every file go out to the disk together, rather than each
    // file's only when its sync comes; then each is synced, the first at once.
    for (size_t i = 0; i < dirty.size(); ++i) dirty[i]->start_sync(i == 0);
    for (paradox::RecordFile* f : dirty) f->sync();
    // Making the journal cold is the moment the save counts.
    paradox::save_step();
    paradox::commit_journal(journal_path_, name_, journal.get());
  } catch (const base::Exception& e) {
    const int code = save_error_code(e);
    std::string outcome = "the table is kept as it was before";
    try {
      paradox::replay_journal(journal_path_, name_);
      reload_files();
    } catch (const base::Exception& again) {
      outcome = std::string("undoing failed too: ") + again.what();
      undo_pending_ = true;
    }
    ++state.counter;
    state.saving = paradox::journal_is_hot(journal_path_);
    try {
      lock_->write_state(state);
    } catch (...) {
    }
    seen_counter_ = state.counter;
    release_writer();
    throw base::DbError(name_ + ": changes could not be saved (" + e.what() + "); " + outcome, code);
  }
  ++state.counter;
  state.saving = false;
  // The save counts from the cold journal on, and is not reported failed
  // when the lock's state cannot be written after it (the caller would make
  // the change a second time). The state then still says a save is under
  // way: the next process to look undoes nothing, as the journal is cold,
  // and counts on, so every process reads the files again.
  try {
    lock_->write_state(state);
  } catch (const base::Exception&) {
  }
  seen_counter_ = state.counter;
}

}  // namespace engine
