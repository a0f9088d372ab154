// lossdb repair: builds a table anew from the records its data file still
// holds, after an index went out of date or a block was damaged.
//
// Order of the steps, so that a stop at any point loses nothing: the tables'
// locks are taken (a table another program holds is refused before anything
// changes); every original file is copied to DIR/backup-<time>/ and put on
// the disk; the new table is written and checked in DIR/repair-<time>/; only
// then are the table's files replaced, by renames, its data file last. Until
// "repair done" is printed the backup holds the tables as they were, and the
// data file in DIR is always a whole one (the old or the new), so repair can
// also simply be run again.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "host/lossdb/commands.h"
#include "host/lossdb/location.h"
#include "host/lossdb/salvage.h"
#include "host/lossdb/table_files.h"
#include "host/lossdb/table_structure.h"
#include "platform/base/errors.h"
#include "platform/engine/database.h"
#include "platform/engine/dbi.h"
#include "platform/engine/directory_files.h"
#include "platform/engine/lock_file.h"
#include "platform/engine/names.h"
#include "platform/engine/paradox_table.h"
#include "platform/paradox/field_codec.h"
#include "platform/paradox/journal.h"
#include "platform/paradox/record_file.h"

namespace lossdb {
namespace {

using engine::join_path;

constexpr int kListed = 10;  // dropped records named one by one, per table

std::string restore_text(const std::string& dir, const std::string& backup) {
  return "lossdb repair copied the original files of the tables it repairs into this directory\n"
         "before it changed anything in " + dir + ".\n"
         "If lossdb repair did not end with \"repair done\", or the repaired tables are not wanted:\n"
         "delete the repaired tables' .DB, .PX, .X?? and .Y?? files in " + dir + ",\n"
         "copy every file of " + backup + " back into " + dir + "\n"
         "(except this one), and run lossdb check.\n";
}

// Both of a table's locks, held for the whole repair: no other program
// reads or changes the table meanwhile.
std::unique_ptr<engine::LockFile> hold_table(const std::string& dir, const std::string& file) {
  auto lock = std::make_unique<engine::LockFile>(engine::lock_file_path(dir, file), file);
  if (!lock->try_lock(engine::LockFile::Lock::Writer, true) || !lock->try_lock(engine::LockFile::Lock::Reader, true))
    throw CommandError(file + " is in use by another program (its lock file " + lock->path() +
                       " is held); close that program and run repair again. Nothing was changed.");
  return lock;
}

std::string key_text(const paradox::FileHeader& h, const paradox::Bytes& record) {
  if (h.key_fields < 1) return "";
  const paradox::FieldDesc& f = h.fields[0];
  const uint8_t* p = record.data() + f.offset;
  if (f.code == paradox::kLong || f.code == paradox::kAutoInc) return f.name + " " + std::to_string(paradox::decode_long(p));
  if (f.code == paradox::kShort) return f.name + " " + std::to_string(paradox::decode_short(p));
  if (f.code == paradox::kAlpha) return f.name + " '" + paradox::decode_alpha(p, f.width) + "'";
  return "";
}

struct Rebuilt {
  uint64_t kept = 0;
  uint64_t dropped = 0;
  std::vector<std::string> files;  // the new table's files, as named in the staging directory
};

// Writes the salvaged records into a new, empty table of the structure
// through the engine, which builds the primary and secondary indexes.
Rebuilt build_table(const std::string& staging, const std::string& file, const TableStructure& structure,
                    const Salvage& salvage, std::ostream& out) {
  engine::ParadoxTable::create(staging, file, structure.schema);
  Rebuilt r;
  {
    auto table = engine::ParadoxTable::open(staging, file);
    int listed = 0;
    for (const SalvagedRecord& record : salvage.records) {
      try {
        table->insert(record.bytes);
        ++r.kept;
      } catch (const base::DbError& e) {
        ++r.dropped;
        if (++listed > kListed) continue;
        std::string key = key_text(salvage.header, record.bytes);
        out << "  dropped a record of block " << record.block << (key.empty() ? "" : " (" + key + ")") << ": "
            << (e.code() == engine::DBIERR_KEYVIOL ? std::string("another record has its key") : std::string(e.what()))
            << '\n';
      }
    }
    if (listed > kListed) out << "  ... and " << (listed - kListed) << " more records dropped\n";
    table->save();
  }
  // Autoincrement numbers handed out before stay used, as in the original.
  const std::string stem = engine::table_stem(file);
  const std::string px = structure.schema.key_fields > 0 ? join_path(staging, stem + ".PX") : "";
  if (!salvage.header_damaged) {
    auto data = paradox::RecordFile::open(join_path(staging, file), px, file);
    if (salvage.header.auto_inc > data->auto_inc()) {
      data->set_auto_inc(salvage.header.auto_inc);
      data->stage();
      data->flush();
      data->sync();
    }
  }
  for (const std::string& n : engine::list_directory(staging))
    if (n == file || (engine::same_name(file_stem(n), file_stem(file)) && is_index_file_name(n)))
      r.files.push_back(n);
  std::sort(r.files.begin(), r.files.end());
  return r;
}

void report_blocks(const Salvage& s, std::ostream& out) {
  for (const BlockReport& b : s.failed_blocks) {
    out << "  block " << b.block << ": " << b.fault;
    if (b.kept || b.dropped || b.renumbered) out << "; " << b.kept << " records read";
    if (b.renumbered) out << ", " << b.renumbered << " kept with a new number";
    if (b.dropped) out << ", " << b.dropped << " unreadable dropped";
    out << '\n';
  }
}

// Whether path is (on a file system that ignores letter case: under
// another spelling) one of the named files of dir.
bool is_one_of(const std::string& path, const std::string& dir, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    std::error_code ec;
    if (std::filesystem::equivalent(path, join_path(dir, n), ec)) return true;
  }
  return false;
}

// Replaces the table's files in dir by the new ones: the new index files
// come in over the old names (so a stop leaves every index's definition
// for the next repair to read), old index files of other names and the
// journal go (the backup holds them), the data file comes in last.
void install(const std::string& dir, const TableFiles& old, const std::string& staging, const Rebuilt& rebuilt) {
  for (const std::string& n : rebuilt.files)
    if (n != old.data) move_over(join_path(staging, n), join_path(dir, n));
  for (const std::string& n : old.indexes)
    if (!is_one_of(join_path(dir, n), dir, rebuilt.files)) remove_file(join_path(dir, n));
  for (const std::string& n : old.others)
    if (engine::same_name(n, old.data + ".jnl")) remove_file(join_path(dir, n));
  move_over(join_path(staging, old.data), join_path(dir, old.data));
  sync_directory(dir);
}

struct Plan {
  TableFiles files;
  std::unique_ptr<engine::LockFile> lock;
};

// Repairs one table whose originals are in the backup; returns false when
// the new table failed its check (the table is then left as it was).
// Throws when it cannot be rebuilt (left as it was) or its files cannot all
// be replaced (the message says so).
bool repair_one(const std::string& dir, const std::string& staging, Plan& plan, std::ostream& out) {
  const TableFiles& files = plan.files;
  const std::string& file = files.data;
  const std::string journal = join_path(dir, file + ".jnl");
  if (paradox::journal_is_hot(journal)) {
    try {
      paradox::replay_journal(journal, file);
      out << file << ": the journal of a save that was cut off was played back first\n";
    } catch (const base::DbError& e) {
      out << file << ": the journal of a save that was cut off cannot be played back (" << e.what()
          << "); the table is rebuilt from its files as they are\n";
    }
  }
  const engine::TableSchema* host = host_schema(file);
  paradox::FileHeader known;
  if (host) known = header_of_host_table(file, *host);
  Salvage salvage = salvage_records(join_path(dir, file), file, host ? &known : nullptr);
  if (salvage.header_damaged) out << file << ": header damaged; read as the host's table " << file << " is made\n";
  TableStructure structure = table_structure(dir, files, salvage.header, host);
  std::ostringstream details;
  Rebuilt rebuilt = build_table(staging, file, structure, salvage, details);
  out << file << ": " << rebuilt.kept << " records kept, " << (salvage.dropped + rebuilt.dropped) << " dropped; "
      << salvage.blocks_read << " data blocks read, " << salvage.failed_blocks.size() << " failed their checks\n";
  report_blocks(salvage, out);
  out << details.str();
  for (const std::string& note : structure.notes) out << "  " << note << '\n';
  std::vector<std::string> faults;
  std::ostringstream ignored;
  check_table(*engine::Database::open_directory(staging), file, faults, ignored);
  if (!faults.empty()) {
    out << file << ": the rebuilt table does not pass the check, so the table is left as it was:\n";
    for (const std::string& f : faults) out << "  " << f << '\n';
    return false;
  }
  try {
    install(dir, files, staging, rebuilt);
  } catch (const std::exception& e) {
    throw CommandError(std::string(e.what()) + "; the files were replaced in part: run repair again, or restore the backup");
  }
  std::string made;
  for (const std::string& n : rebuilt.files)
    if (n != file) made += (made.empty() ? "" : ", ") + n;
  out << file << ": replaced" << (made.empty() ? "" : "; indexes rebuilt: " + made) << '\n';
  return true;
}

}  // namespace

std::vector<std::string> repair_tables(const std::string& dir, const std::string& table, std::ostream& out) {
  if (names_server(dir))
    throw CommandError("repair rebuilds Paradox files; a database server keeps its tables and indexes itself "
                       "(lossdb check " + dir + " says whether they agree). Nothing was changed.");
  if (!engine::is_directory(dir)) throw CommandError(dir + " is not a directory");
  const std::vector<std::string> names = engine::list_directory(dir);
  std::vector<std::string> data_files;
  if (!table.empty()) {
    auto found = engine::find_file(dir, table);
    if (!found || !engine::same_name(found->substr(found->size() >= 3 ? found->size() - 3 : 0), ".db"))
      found = engine::find_file(dir, table + ".db");
    if (!found) throw CommandError("no table " + table + " in " + dir);
    data_files.push_back(*found);
  } else {
    for (const std::string& n : names)
      if (n.size() > 3 && engine::same_name(n.substr(n.size() - 3), ".db")) data_files.push_back(n);
    std::sort(data_files.begin(), data_files.end());
    if (data_files.empty()) throw CommandError(dir + " holds no tables");
  }
  std::vector<Plan> plans;
  for (const std::string& f : data_files) plans.push_back(Plan{files_of_table(names, f), hold_table(dir, f)});
  const std::vector<std::string> orphans = table.empty() ? index_files_without_table(names) : std::vector<std::string>{};

  const std::string backup = make_dated_directory(dir, "backup");
  for (const Plan& p : plans) {
    copy_to_disk(join_path(dir, p.files.data), join_path(backup, p.files.data));
    for (const auto* group : {&p.files.indexes, &p.files.others})
      for (const std::string& n : *group) copy_to_disk(join_path(dir, n), join_path(backup, n));
  }
  for (const std::string& n : orphans) copy_to_disk(join_path(dir, n), join_path(backup, n));
  write_to_disk(join_path(backup, "RESTORE.txt"), restore_text(dir, backup));
  sync_directory(backup);
  sync_directory(dir);
  out << "the original files are in " << backup << "; if repair stops before \"repair done\", copy them back "
      << "(see RESTORE.txt there) or run repair again\n";

  const std::string staging = make_dated_directory(dir, "repair");
  bool all_rebuilt = true;
  try {
    for (Plan& p : plans) {
      // A table that cannot be rebuilt (its structure unknown, a file that
      // cannot be written) stays as it was; the others are still repaired.
      try {
        all_rebuilt = repair_one(dir, staging, p, out) && all_rebuilt;
      } catch (const std::exception& e) {
        out << p.files.data << ": not repaired: " << e.what() << '\n';
        all_rebuilt = false;
      }
    }
    for (const std::string& n : orphans) {
      remove_file(join_path(dir, n));
      out << n << ": index file without its table removed (kept in the backup)\n";
    }
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove_all(staging, ec);
    throw;
  }
  std::error_code ec;
  std::filesystem::remove_all(staging, ec);
  // Programs that read the tables before read them again.
  for (Plan& p : plans) {
    engine::LockFile::State state = p.lock->read_state();
    ++state.counter;
    state.saving = false;
    p.lock->write_state(state);
    p.lock.reset();
  }

  std::vector<std::string> faults;
  if (table.empty()) {
    faults = check_tables(dir, out);
  } else {
    check_table(*engine::Database::open_directory(dir), data_files[0], faults, out);
  }
  if (faults.empty() && all_rebuilt)
    out << dir << ": repair done; lossdb check finds no fault. The original files stay in " << backup << '\n';
  if (faults.empty() && !all_rebuilt) faults.push_back("a table could not be rebuilt; it was left as it was");
  return faults;
}

}  // namespace lossdb
